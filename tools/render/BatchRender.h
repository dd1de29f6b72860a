#pragma once

struct RenderOptions;

/** Corrects every INPUT of options into options.outFolder, each under its own name, at most
    options.jobs at once (one per core when 0). Each input is rendered by a copy of this program
    in its single-file mode, given the same settings and an explicit output, so each output is
    the very file a single run would write, a failure stays with its input, and an interrupted
    copy removes its own temporary files. Returns the exit status: 0 when every input was
    corrected, 1 when any failed. Throws RenderFailure, before anything runs, for a batch it
    refuses: outputs that would land on each other or on an input, a folder it cannot write to.
    An interrupt stops every copy, waits for them and ends this program as the interrupt would. */
int renderBatch (const RenderOptions& options);

#pragma once

/** Gives the calling thread a name the system shows (in debuggers, crash reports, thread lists),
    where the framework does not already: on Windows it names threads only in debug builds made
    with Microsoft's compiler. Any thread; does nothing where the system has no such name. */
void nameThisThreadForTheSystem (const wchar_t* name);

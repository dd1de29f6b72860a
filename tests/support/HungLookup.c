/* A name lookup that hangs, as on a dead VPN, a firewalled port 53 or a network waiting for its
   login page. Preloaded in front of the C library (LD_PRELOAD), it makes getaddrinfo wait
   VELOR_HUNG_LOOKUP_SECONDS (20 unless set) and then fail for every name under ".invalid", a
   top-level name that never exists; every other name goes to the real lookup. Each hung lookup
   appends a line to the file VELOR_HUNG_LOOKUP_LOG, when that is set, as soon as it starts: the
   name and the id of the thread it holds up. So a test can tell that the lookup really hung
   rather than failed at once, and which threads are only waiting for it. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef int (*Lookup) (const char*, const char*, const struct addrinfo*, struct addrinfo**);

static int endsWith (const char* text, const char* end)
{
    const size_t textLength = strlen (text), endLength = strlen (end);
    return textLength >= endLength && strcmp (text + textLength - endLength, end) == 0;
}

int getaddrinfo (const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    if (node != NULL && (endsWith (node, ".invalid") || endsWith (node, ".invalid.")))
    {
        const char* logPath = getenv ("VELOR_HUNG_LOOKUP_LOG");

        if (logPath != NULL && *logPath != '\0')
        {
            const int fd = open (logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);

            if (fd >= 0)
            {
                char line[300];
                const int length = snprintf (line, sizeof (line), "%.250s %ld\n", node, (long) gettid());

                if (length > 0)
                {
                    const ssize_t written = write (fd, line, (size_t) length);
                    (void) written;
                }

                close (fd);
            }
        }

        const char* secondsText = getenv ("VELOR_HUNG_LOOKUP_SECONDS");
        struct timespec left = { secondsText != NULL ? atoi (secondsText) : 20, 0 };

        while (nanosleep (&left, &left) != 0)
            ;

        return EAI_AGAIN;
    }

    static Lookup real = NULL;

    if (real == NULL)
        real = (Lookup) dlsym (RTLD_NEXT, "getaddrinfo");

    return real != NULL ? real (node, service, hints, result) : EAI_FAIL;
}

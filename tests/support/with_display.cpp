// with-display: runs a command on a virtual display of its own (display.h) and ends with its exit code; for the
// tests that are scripts rather than test programs.
//   with-display COMMAND [ARGUMENTS...]
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "display.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: with-display COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    if (!testdisplay::useOwnDisplay()) {
        fprintf(stderr, "with-display: no virtual X server (Xvfb) came up\n");
        return 1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

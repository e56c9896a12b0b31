/*
 * Splits a run over forked children and gathers their exit codes and frame counts. Each child
 * sends its count through a pipe of its own and exits with the code of runSessions; the parent
 * waits for all of them before it reads the pipes.
 */
#include "tools/compare/ForkRunner.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace compare {

int runJobs(const ModuleUnderTest& a, const ModuleUnderTest& b, const Run& run, uint64_t jobs, const char* program,
            int64_t& totalFrames) {
    std::vector<pid_t> children;
    std::vector<int> pipes;
    std::fflush(stdout);
    for (uint64_t j = 0; j < jobs && j < run.sessions; ++j) {
        int ends[2];
        if (pipe(ends) != 0) return 2;
        const pid_t pid = fork();
        if (pid < 0) return 2;
        if (pid == 0) {
            close(ends[0]);
            Run part = run;
            // The count shrinks by the same offset as the start grows, so each part ends where the
            // whole run does: child 1 of 10 sessions gets first + 1 and 9.
            part.first = run.first + j;
            part.sessions = run.sessions - j;
            part.stride = jobs;
            int64_t frames = 0;
            const int code = runSessions(a, b, part, program, frames);
            if (write(ends[1], &frames, sizeof frames) != static_cast<ssize_t>(sizeof frames)) _exit(2);
            _exit(code);
        }
        // With this copy left open, reading from a child that died before writing would wait
        // forever.
        close(ends[1]);
        children.push_back(pid);
        pipes.push_back(ends[0]);
    }
    int result = 0;
    for (size_t left = children.size(); left > 0; --left) {
        int status = 0;
        const pid_t done = wait(&status);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
        if (code != 0 && result == 0) {
            result = code;
            for (pid_t child : children) {
                if (child != done) kill(child, SIGTERM);
            }
        }
    }
    for (int fd : pipes) {
        int64_t frames = 0;
        if (read(fd, &frames, sizeof frames) == static_cast<ssize_t>(sizeof frames)) totalFrames += frames;
        close(fd);
    }
    return result;
}

}  // namespace compare

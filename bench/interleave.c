// Benchmark runner: times several commands taken in turn, round after round, so that a change in
// the machine's load falls on all of them alike; prints each command's median wall time.
//
//   bench_interleave [-n RUNS] [-w WARMUP] [-c CPUS] -- COMMAND... [-- COMMAND...]...
//
// CPUS (such as 3 or 2-5 or 1,4) pins every run to those processors, set in the child before
// the command starts, so no pinning program's own start is timed. Each command runs with its
// output sent to /dev/null; the order of the commands moves by one each round. Prints one line
// per command: the median in seconds.
#define _GNU_SOURCE
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int parse_cpus(const char* text, cpu_set_t* set) {
    CPU_ZERO(set);
    const char* p = text;
    while (*p) {
        char* end;
        long a = strtol(p, &end, 10);
        if (end == p || a < 0 || a >= CPU_SETSIZE) return 0;
        long b = a;
        if (*end == '-') {
            p = end + 1;
            b = strtol(p, &end, 10);
            if (end == p || b < a || b >= CPU_SETSIZE) return 0;
        }
        for (long c = a; c <= b; ++c) CPU_SET((int)c, set);
        p = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') return 0;
    }
    return CPU_COUNT(set) > 0;
}

/// Runs one command and returns its wall time in seconds, negative when it could not start.
static double run(char** argv, const cpu_set_t* cpus) {
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (cpus && sched_setaffinity(0, sizeof *cpus, cpus) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[0], argv);
        _exit(127);
    }
    int status;
    while (waitpid(pid, &status, 0) < 0) {
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    if (WIFEXITED(status) && WEXITSTATUS(status) >= 126) return -1;
    return (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
}

static int compare(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    int runs = 20, warmup = 3;
    cpu_set_t cpus;
    int pinned = 0;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (!strcmp(argv[i], "-n") && i + 1 < argc) {
            runs = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "-w") && i + 1 < argc) {
            warmup = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "-c") && i + 1 < argc) {
            if (!parse_cpus(argv[++i], &cpus)) {
                fprintf(stderr, "bad processor list %s\n", argv[i]);
                return 2;
            }
            pinned = 1;
        } else {
            fprintf(stderr, "usage: %s [-n RUNS] [-w WARMUP] [-c CPUS] -- COMMAND... [-- ...]\n",
                    argv[0]);
            return 2;
        }
    }
    // The commands: each starts after a "--" and runs up to the next one.
    char** commands[64];
    int count = 0;
    for (; i < argc && count < 64; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL;  // ends the command before it
            if (i + 1 < argc && strcmp(argv[i + 1], "--") != 0) commands[count++] = &argv[i + 1];
        }
    }
    if (count == 0 || runs < 1) return 2;
    double* times = calloc((size_t)(count * runs), sizeof *times);
    if (!times) return 1;
    for (int round = -warmup; round < runs; ++round) {
        for (int k = 0; k < count; ++k) {
            const int c = (k + (round < 0 ? 0 : round)) % count;
            const double t = run(commands[c], pinned ? &cpus : NULL);
            if (t < 0) {
                fprintf(stderr, "could not run %s\n", commands[c][0]);
                return 1;
            }
            if (round >= 0) times[c * runs + round] = t;
        }
    }
    for (int c = 0; c < count; ++c) {
        qsort(times + c * runs, (size_t)runs, sizeof *times, compare);
        const double median = runs % 2 ? times[c * runs + runs / 2]
                                       : (times[c * runs + runs / 2 - 1] + times[c * runs + runs / 2]) / 2;
        printf("%.6f\n", median);
    }
    free(times);
    return 0;
}

// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

/*
 * Preloaded (LD_PRELOAD) into a script and every program it runs: the first
 * rename into the folder ZAVOTRIN_STOP_FOLDER, of all those processes, once
 * done, sends a signal (ZAVOTRIN_STOP_SIGNAL): TERM to the leader of the
 * process group, the script, or INT to the whole group, as a terminal's Ctrl-C
 * does. Then it waits 0.3 s, so that the script has had it before anything
 * else is renamed, and goes on. The process that makes ZAVOTRIN_STOP_RECORD is
 * the one that fires, and writes there what it renamed. mv renames with
 * renameat2 and renameat; rename too, for other programs.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Whether PATH, taken from the folder DIRFD, names a file in the stop folder. */
static int in_stop_folder(int dirfd, const char *path)
{
	const char *folder = getenv("ZAVOTRIN_STOP_FOLDER");
	char wanted[PATH_MAX], base[PATH_MAX], full[2 * PATH_MAX], parent[PATH_MAX];
	if (!folder || !realpath(folder, wanted))
		return 0;
	if (path[0] == '/') {
		snprintf(full, sizeof full, "%s", path);
	} else {
		if (dirfd == AT_FDCWD) {
			if (!getcwd(base, sizeof base))
				return 0;
		} else {
			char link[64];
			ssize_t length;
			snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
			length = readlink(link, base, sizeof base - 1);
			if (length < 0)
				return 0;
			base[length] = '\0';
		}
		snprintf(full, sizeof full, "%s/%s", base, path);
	}
	*strrchr(full, '/') = '\0';
	return realpath(full, parent) && strcmp(parent, wanted) == 0;
}

static int renamed(int result, int dirfd, const char *path)
{
	const char *record = getenv("ZAVOTRIN_STOP_RECORD");
	const char *name = getenv("ZAVOTRIN_STOP_SIGNAL");
	struct timespec pause = {0, 300000000};
	int fd;
	if (result != 0 || !record || !name || !in_stop_folder(dirfd, path))
		return result;
	fd = open(record, O_WRONLY | O_CREAT | O_EXCL, 0644);
	if (fd < 0)
		return result;
	dprintf(fd, "process %d renamed %s\n", (int)getpid(), path);
	close(fd);
	if (strcmp(name, "INT") == 0)
		kill(0, SIGINT);
	else
		kill(getpgrp(), SIGTERM);
	nanosleep(&pause, NULL);
	return result;
}

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
	int (*real)(int, const char *, int, const char *, unsigned int) =
		(int (*)(int, const char *, int, const char *, unsigned int))dlsym(RTLD_NEXT, "renameat2");
	return renamed(real(olddirfd, oldpath, newdirfd, newpath, flags), newdirfd, newpath);
}

int renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
	int (*real)(int, const char *, int, const char *) =
		(int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
	return renamed(real(olddirfd, oldpath, newdirfd, newpath), newdirfd, newpath);
}

int rename(const char *oldpath, const char *newpath)
{
	int (*real)(const char *, const char *) = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
	return renamed(real(oldpath, newpath), AT_FDCWD, newpath);
}

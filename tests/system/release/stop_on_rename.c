// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

/*
 * Preloaded (LD_PRELOAD) into a script and every program it runs, to stop them
 * as a release is put in place. The first rename, of all those processes,
 * onto the folder ZAVOTRIN_STOP_TARGET or into it fires the signal
 * ZAVOTRIN_STOP_SIGNAL: TERM to the leader of the process group (the script),
 * INT to the whole group as a terminal's Ctrl-C sends it, or KILL to the whole
 * group, which nothing can put off. It fires just after the rename, or just
 * before it with ZAVOTRIN_STOP_WHEN=before; then the process waits 0.3 s, so
 * that the signal has landed before anything else happens, and goes on. The
 * process that makes ZAVOTRIN_STOP_RECORD is the one that fires, and writes
 * there what it renamed.
 * With ZAVOTRIN_SYNC_RECORD, every fsync and every rename done is a line in
 * that file, in order: "sync PATH", "rename OLD NEW", each path absolute.
 * With ZAVOTRIN_NO_EXCHANGE, renameat2 refuses RENAME_EXCHANGE with EINVAL, as
 * a file system without it does.
 * mv and Python's ctypes call glibc's renameat2, mv renameat too, Python's
 * os.rename and os.replace rename.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* The folder DIRFD (or AT_FDCWD), absolute, into BASE. */
static int folder_of(int dirfd, char *base, size_t size)
{
	char link[64];
	ssize_t length;
	if (dirfd == AT_FDCWD)
		return getcwd(base, size) ? 0 : -1;
	snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
	length = readlink(link, base, size - 1);
	if (length < 0)
		return -1;
	base[length] = '\0';
	return 0;
}

/*
 * PATH, taken from the folder DIRFD, as its parent's real path and its own
 * name into RESOLVED, whether PATH exists or not; its parent's into PARENT.
 */
static int resolve(int dirfd, const char *path, char *resolved, char *parent)
{
	char full[2 * PATH_MAX], base[PATH_MAX];
	char *slash;
	if (path[0] == '/')
		snprintf(full, sizeof full, "%s", path);
	else if (folder_of(dirfd, base, sizeof base) == 0)
		snprintf(full, sizeof full, "%s/%s", base, path);
	else
		return -1;
	while ((slash = strrchr(full, '/')) && slash[1] == '\0' && slash != full)
		*slash = '\0';
	slash = strrchr(full, '/');
	*slash = '\0';
	if (!realpath(slash == full ? "/" : full, parent))
		return -1;
	snprintf(resolved, PATH_MAX, "%s/%s", strcmp(parent, "/") == 0 ? "" : parent, slash + 1);
	return 0;
}

/* Whether PATH, taken from DIRFD, is the stop target or directly inside it. */
static int onto_target(int dirfd, const char *path)
{
	const char *target = getenv("ZAVOTRIN_STOP_TARGET");
	char wanted[PATH_MAX], wanted_parent[PATH_MAX], resolved[PATH_MAX], parent[PATH_MAX];
	if (!target || resolve(AT_FDCWD, target, wanted, wanted_parent) != 0 ||
	    resolve(dirfd, path, resolved, parent) != 0)
		return 0;
	return strcmp(resolved, wanted) == 0 || strcmp(parent, wanted) == 0;
}

static void record_line(const char *line)
{
	const char *record = getenv("ZAVOTRIN_SYNC_RECORD");
	int fd;
	if (!record)
		return;
	fd = open(record, O_WRONLY | O_CREAT | O_APPEND, 0644);
	if (fd < 0)
		return;
	dprintf(fd, "%s\n", line);
	close(fd);
}

/* Fires the signal, once of all processes, if PATH is onto the target. */
static void stop(int dirfd, const char *path, const char *when)
{
	const char *record = getenv("ZAVOTRIN_STOP_RECORD");
	const char *name = getenv("ZAVOTRIN_STOP_SIGNAL");
	const char *wanted = getenv("ZAVOTRIN_STOP_WHEN");
	struct timespec pause = {0, 300000000};
	int fd, saved = errno;
	if (!record || !name || strcmp(wanted ? wanted : "after", when) != 0 || !onto_target(dirfd, path))
		return;
	fd = open(record, O_WRONLY | O_CREAT | O_EXCL, 0644);
	if (fd < 0)
		return;
	dprintf(fd, "process %d, %s renaming %s\n", (int)getpid(), when, path);
	close(fd);
	if (strcmp(name, "KILL") == 0)
		kill(0, SIGKILL);
	else if (strcmp(name, "INT") == 0)
		kill(0, SIGINT);
	else
		kill(getpgrp(), SIGTERM);
	nanosleep(&pause, NULL);
	errno = saved;
}

/* OLDPATH renamed to NEWPATH by RENAME_THEM, with a stop before and after. */
static int renamed(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags,
		   int (*rename_them)(int, const char *, int, const char *, unsigned int))
{
	char old[PATH_MAX], new[PATH_MAX], parent[PATH_MAX], line[3 * PATH_MAX];
	int result;
	stop(newdirfd, newpath, "before");
	result = rename_them(olddirfd, oldpath, newdirfd, newpath, flags);
	if (result != 0)
		return result;
	if (resolve(olddirfd, oldpath, old, parent) == 0 && resolve(newdirfd, newpath, new, parent) == 0) {
		snprintf(line, sizeof line, "rename %s %s", old, new);
		record_line(line);
	}
	stop(newdirfd, newpath, "after");
	return result;
}

static int real_renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
	int (*real)(int, const char *, int, const char *, unsigned int) =
		(int (*)(int, const char *, int, const char *, unsigned int))dlsym(RTLD_NEXT, "renameat2");
	if ((flags & RENAME_EXCHANGE) && getenv("ZAVOTRIN_NO_EXCHANGE")) {
		errno = EINVAL;
		return -1;
	}
	return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

static int real_renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
	int (*real)(int, const char *, int, const char *) =
		(int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
	(void)flags;
	return real(olddirfd, oldpath, newdirfd, newpath);
}

static int real_rename(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
	int (*real)(const char *, const char *) = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
	(void)olddirfd, (void)newdirfd, (void)flags;
	return real(oldpath, newpath);
}

int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned int flags)
{
	return renamed(olddirfd, oldpath, newdirfd, newpath, flags, real_renameat2);
}

int renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
	return renamed(olddirfd, oldpath, newdirfd, newpath, 0, real_renameat);
}

int rename(const char *oldpath, const char *newpath)
{
	return renamed(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0, real_rename);
}

int fsync(int fd)
{
	int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
	char path[PATH_MAX], line[PATH_MAX + 8];
	int result = real(fd), saved = errno;
	if (result == 0 && folder_of(fd, path, sizeof path) == 0) {
		snprintf(line, sizeof line, "sync %s", path);
		record_line(line);
	}
	errno = saved;
	return result;
}

// SPDX-FileCopyrightText: 2026 The Zavotrin developers
// SPDX-License-Identifier: MIT

// GoogleTest's Notification needs std::mutex, which MinGW's win32 thread model
// lacks; this one waits on a Windows event instead. Included ahead of every
// source of the Windows test build.
#ifndef ZAVOTRIN_GTEST_NOTIFICATION_H
#define ZAVOTRIN_GTEST_NOTIFICATION_H

#ifdef __cplusplus
#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
	Notification() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
	~Notification() { CloseHandle(event_); }
	Notification(const Notification &) = delete;
	Notification &operator=(const Notification &) = delete;

	void Notify() { SetEvent(event_); }
	void WaitForNotification() { WaitForSingleObject(event_, INFINITE); }

private:
	HANDLE event_;
};

} // namespace internal
} // namespace testing
#endif

#endif

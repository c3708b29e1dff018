# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# Cross-compiling for 32-bit ARM Linux, Debian's armhf (ARMv7 with a hardware
# floating point unit: Raspberry Pi 2, 3, 4 and Zero 2 W on a 32-bit system).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ZAVOTRIN_CROSS_TRIPLET arm-linux-gnueabihf)
set(ZAVOTRIN_QEMU_USER_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

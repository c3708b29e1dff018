# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# Cross-compiling for 64-bit ARM Linux (Raspberry Pi 3, 4 and 5 on a 64-bit system).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZAVOTRIN_CROSS_TRIPLET aarch64-linux-gnu)
set(ZAVOTRIN_QEMU_USER_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The kernel guests the tests boot, one row each: which Debian kernel on which
emulated machine, and how the guest's programs and results get in and out.

  architecture   Debian architecture of every program in the guest
  kernel_architecture
                 (optional) Debian architecture of the kernel, if not the
                 programs': a 64-bit kernel running 32-bit programs
  triplet        its multiarch triplet, where its libraries live
  qemu_user      qemu-user binary that runs its programs on this machine (None: natively)
  loader         the dynamic loader its programs name
  qemu_system    the emulator of the whole machine, with machine and cpu (None: its default)
  kernel_meta    the package whose dependency is the kernel package, or
  kernel_search  a pattern over apt-cache search's names, the newest match taken, or
  kernel_source  Debian's kernel source package to build the kernel from, with
  kernel_config  the options it takes on top of make tinyconfig: Kconfig
                 fragments beside this one, what the devices need and what the
                 machine needs (kernel_build.py); every driver built in
  console        "serial": the kernel on the first serial port, results on the second;
                 "virtio": the kernel on the machine's serial port, results on a
                 virtio console over virtio-mmio
  kernel_console the kernel's name for its console
  exit_status    QEMU's status when the guest ends well: isa-debug-exit (serial
                 rows) reports the guest's own code, poweroff ends with 0
  usb_midi2      (optional) the kernel drives USB MIDI 2.0 devices and has the
                 MIDI 2.0 gadget: the guest plugs in usb_device.MIDI2_DEVICES too
  device_cgroup  (optional) the kernel has cgroup v1's devices controller
                 (CONFIG_CGROUP_DEVICE): the guest also runs zavotrin in a
                 group denied the sequencer device, as a container's device
                 policy denies it
"""

ROWS = {
    # The release's own kernel: 6.1 on Debian 12, of the 6.12 series on Debian 13.
    "amd64-6.1": dict(
        architecture="amd64", triplet="x86_64-linux-gnu", qemu_user=None,
        loader="/lib64/ld-linux-x86-64.so.2",
        qemu_system="qemu-system-x86_64", machine=None, cpu=None,
        kernel_meta="linux-image-amd64", console="serial", kernel_console="ttyS0", exit_status=33),
    # The kernel generation of current distributions: from Debian 12's updates,
    # or Debian 13's own.
    "amd64-6.12": dict(
        architecture="amd64", triplet="x86_64-linux-gnu", qemu_user=None,
        loader="/lib64/ld-linux-x86-64.so.2",
        qemu_system="qemu-system-x86_64", machine=None, cpu=None,
        kernel_search=r"linux-image-6\.12\.[0-9.]+\+deb[0-9]+-amd64-unsigned",
        device_cgroup=True, console="serial", kernel_console="ttyS0", exit_status=33),
    "arm64": dict(
        architecture="arm64", triplet="aarch64-linux-gnu", qemu_user="qemu-aarch64-static",
        loader="/lib/ld-linux-aarch64.so.1",
        qemu_system="qemu-system-aarch64", machine="virt", cpu="cortex-a57",
        kernel_meta="linux-image-arm64", console="virtio", kernel_console="ttyAMA0", exit_status=0),
    # An LPAE kernel, which -M virt needs for its memory above 4 GB of address space.
    "armhf": dict(
        architecture="armhf", triplet="arm-linux-gnueabihf", qemu_user="qemu-arm-static",
        loader="/lib/ld-linux-armhf.so.3",
        qemu_system="qemu-system-arm", machine="virt", cpu="cortex-a15",
        kernel_meta="linux-image-armmp-lpae", console="virtio", kernel_console="ttyAMA0", exit_status=0),
    # MIDI 2.0 devices on the kernel's own drivers, which Debian's kernels leave out.
    "amd64-6.12-midi2": dict(
        architecture="amd64", triplet="x86_64-linux-gnu", qemu_user=None,
        loader="/lib64/ld-linux-x86-64.so.2",
        qemu_system="qemu-system-x86_64", machine=None, cpu=None,
        kernel_source="linux-source-6.12", kernel_config=["midi2.config", "amd64.config"],
        usb_midi2=True, console="serial", kernel_console="ttyS0", exit_status=33),
    # 32-bit programs on a 64-bit kernel, as 32-bit Raspberry Pi OS on a Pi 4 or
    # 5 runs them: the kernel turns their records into its own (seq_compat.c).
    "armhf-on-arm64-6.12-midi2": dict(
        architecture="armhf", triplet="arm-linux-gnueabihf", qemu_user="qemu-arm-static",
        loader="/lib/ld-linux-armhf.so.3", kernel_architecture="arm64",
        qemu_system="qemu-system-aarch64", machine="virt", cpu="cortex-a57",
        kernel_source="linux-source-6.12", kernel_config=["midi2.config", "arm64-virt.config"],
        usb_midi2=True, console="virtio", kernel_console="ttyAMA0", exit_status=0),
}

# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

"""The guest's bench mode: the start-up probes it runs beside zavotrin, and the
figures printed from what it sent (timings against aconnect and arecordmidi,
sequencer ioctls, the targets met or not). Asserts nothing."""

import os
import subprocess

from listing_checks import expected_listing, kernel_ports, ports_listed_by_aconnect


# Programs that stop at each step of a listing's start-up, to time the steps.
STARTUP_PROBES = {
    "plain": ("", "", []),
    "locale": ("#include <locale.h>\n", "setlocale(LC_ALL, \"\");", []),
    "locale-output": ("#include <locale.h>\n", "setlocale(LC_CTYPE, \"\"); setlocale(LC_MESSAGES, \"\");", []),
    "asound": ("", "", ["-Wl,--no-as-needed", "-lasound"]),
    "config": ("#include <alsa/asoundlib.h>\n", "snd_config_update();", ["-lasound"]),
    "open": ("#include <alsa/asoundlib.h>\n",
             "snd_seq_t *seq; if (snd_seq_open(&seq, \"default\", SND_SEQ_OPEN_INPUT, 0) == 0) snd_seq_close(seq);",
             ["-lasound"]),
    "open-lconf": ("#include <alsa/asoundlib.h>\n",
                   "snd_config_t *top; snd_input_t *in; snd_seq_t *seq; const char text[] = \"seq.default { type hw }\";"
                   " snd_config_top(&top); snd_input_buffer_open(&in, text, sizeof text - 1);"
                   " snd_config_load(top, in); snd_input_close(in);"
                   " if (snd_seq_open_lconf(&seq, \"default\", SND_SEQ_OPEN_INPUT, 0, top) == 0) snd_seq_close(seq);",
                   ["-lasound"]),
}


def build_startup_probes(work):
    """Compiles the start-up probes; returns {name: executable}."""
    folder = os.path.join(work, "probes")
    os.makedirs(folder, exist_ok=True)
    probes = {}
    for name, (include, body, libraries) in STARTUP_PROBES.items():
        source = os.path.join(folder, name + ".c")
        with open(source, "w") as out:
            out.write("%sint main(void)\n{\n\t%s\n\treturn 0;\n}\n" % (include, body))
        probes[name] = os.path.join(folder, "probe-" + name)
        subprocess.run(["cc", "-O2", source, "-o", probes[name]] + libraries, check=True)
    return probes


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def read_rounds(text, programs):
    """{program: [(wall, user, system in ms, peak memory in KiB), one per round]} from
    seq_helper interleave."""
    rounds = [[int(v) for v in line.split()] for line in text.decode().splitlines()]
    return {program: [tuple(v / 1000 for v in r[4 * i:4 * i + 3]) + (r[4 * i + 3],) for r in rounds]
            for i, program in enumerate(programs)}


def medians(runs):
    """The median wall, user and system time and peak memory of a program's runs."""
    return tuple(median(run[i] for run in runs) for i in range(4))


def ratio(runs, ours, peer, figure=0):
    """The median over rounds of our wall time (or another figure of medians()) divided
    by the peer's in the same round."""
    return median(a[figure] / b[figure] for a, b in zip(runs[ours], runs[peer]))


PEAK_MEMORY = 3


PEERS = ["aconnect -l", "aconnect -i", "arecordmidi -l"]
# (size, ratio limit against aconnect -l, against arecordmidi -l)
TARGETS = {"small": (1.0, None), "medium": (1.0, None), "large": (0.5, 1.0), "max": (0.5, 1.0)}
IOCTLS_PER_PORT = 1.2
# Peak resident memory at every size, against aconnect -l's.
MEMORY_LIMIT = 1.1


def bench(sections):
    before = "small-ioctls-zavotrin-before" in sections
    programs = ["zavotrin"] + (["zavotrin-before"] if before else []) + PEERS
    sizes = []
    for size in ("small", "medium", "large", "max"):
        listed = [p for p in ports_listed_by_aconnect(sections[size + "-aconnect-l.out"]) if p[0] != 0]
        runs = read_rounds(sections[size + "-runs"], programs)
        exact = sections[size + "-zavotrin.out"] == expected_listing(
            ports_listed_by_aconnect(sections[size + "-aconnect-i.out"]),
            ports_listed_by_aconnect(sections[size + "-aconnect-o.out"]),
            kernel_ports(sections[size + "-ports.out"]), ascii_only=False) and \
            sections[size + "-zavotrin.err"] == b"0\n"
        ioctls = {program: int(sections[size + "-ioctls-" + program])
                  for program in ("zavotrin", "zavotrin-before", "aconnect")
                  if size + "-ioctls-" + program in sections}
        sizes.append((size, len(listed), runs, exact, ioctls))
    smallest = sizes[0]

    def per_port_more(size, program):
        return (size[4][program] - smallest[4][program]) / (size[1] - smallest[1])

    print("Runs interleaved in one QEMU guest (software emulation), median wall time of one run:")
    print()
    print("| ports | rounds | " + " | ".join("`%s`" % p for p in programs) + " |")
    print("|---:|---:|" + "---:|" * len(programs))
    for size, ports, runs, _, _ in sizes:
        print("| %d | %d | " % (ports, len(runs["zavotrin"])) +
              " | ".join("%.1f ms" % medians(runs[p])[0] for p in programs) + " |")
    for program in ["zavotrin"] + (["zavotrin-before"] if before else []):
        print()
        print("`%s` divided by each peer (median of the rounds' ratios); sequencer ioctls "
              "per port (strace):" % program)
        print()
        print("| ports | / `aconnect -l` | / `aconnect -i` | / `arecordmidi -l` | ioctls | per port | per port more |")
        print("|---:|---:|---:|---:|---:|---:|---:|")
        for size in sizes:
            _, ports, runs, _, ioctls = size
            print("| %d | " % ports + " | ".join("%.2f" % ratio(runs, program, p) for p in PEERS) +
                  " | %d | %.2f | %s |" % (ioctls[program], ioctls[program] / ports,
                                           "%.2f" % per_port_more(size, program) if size is not smallest else ""))
    print()
    print("Sequencer ioctls per port more of `aconnect -l`: " +
          ", ".join("%.2f" % per_port_more(size, "aconnect") for size in sizes[1:]))
    print()
    print("User and system CPU of one run (medians):")
    print()
    print("| ports | " + " | ".join("`%s` user / system" % p for p in programs) + " |")
    print("|---:|" + "---:|" * len(programs))
    for size, ports, runs, _, _ in sizes:
        print("| %d | " % ports + " | ".join("%.1f / %.1f ms" % medians(runs[p])[1:3] for p in programs) + " |")
    print()
    print("Peak resident memory of one run (ru_maxrss, medians), and zavotrin's divided by each peer's:")
    print()
    print("| ports | " + " | ".join("`%s`" % p for p in programs) + " | " +
          " | ".join("/ `%s`" % p for p in PEERS) + " |")
    print("|---:|" + "---:|" * (len(programs) + len(PEERS)))
    for size, ports, runs, _, _ in sizes:
        print("| %d | " % ports + " | ".join("{:,} KiB".format(medians(runs[p])[PEAK_MEMORY]) for p in programs) +
              " | " + " | ".join("%.2f" % ratio(runs, "zavotrin", p, PEAK_MEMORY) for p in PEERS) + " |")
    print()
    for size, ports, _, exact, _ in sizes:
        print("%s: the listing at %d ports is the one aconnect -i and -o imply" % ("yes" if exact else "NO", ports))
    print()
    print("Targets:")
    for size in sizes:
        name, ports, runs, _, _ = size
        against_aconnect, against_arecordmidi = TARGETS[name]
        targets = [("aconnect -l", against_aconnect), ("arecordmidi -l", against_arecordmidi)]
        for peer, limit in targets:
            if limit is not None:
                measured = ratio(runs, "zavotrin", peer)
                print("  %s: at %d ports, %.2f x `%s` (at most %.1f)" % (
                    "met" if measured <= limit else "NOT MET", ports, measured, peer, limit))
        measured = ratio(runs, "zavotrin", "aconnect -l", PEAK_MEMORY)
        print("  %s: at %d ports, peak memory %.2f x `aconnect -l`'s (at most %.1f)" % (
            "met" if measured <= MEMORY_LIMIT else "NOT MET", ports, measured, MEMORY_LIMIT))
        if size is not smallest:
            more = per_port_more(size, "zavotrin")
            print("  %s: at %d ports, %.2f ioctls per port more (at most %.1f)" % (
                "met" if more <= IOCTLS_PER_PORT else "NOT MET", ports, more, IOCTLS_PER_PORT))
    print()
    print("Start-up, whole runs of programs that stop at each step (interleaved, medians):")
    print()
    print("| program | wall | user | system | peak memory |")
    print("|---|---:|---:|---:|---:|")
    steps = ["busybox true (static)"] + ["probe-" + name for name in STARTUP_PROBES] + ["zavotrin"]
    startup = read_rounds(sections["startup-runs"], steps)
    for step in steps:
        print("| %s | %.1f ms | %.1f ms | %.1f ms | {:,} KiB |".format(medians(startup[step])[PEAK_MEMORY]) %
              ((step,) + medians(startup[step])[:3]))
    opens = sections["opens"].decode().split()
    print()
    print("snd_seq_open and snd_seq_close in a running process, medians: %.2f ms reading the ALSA "
          "configuration files, %.2f ms with a configuration of one line" % (int(opens[0]) / 1000, int(opens[1]) / 1000))
    without = read_rounds(sections["no-sequencer-runs"], ["zavotrin", "true"])
    print("Without /dev/snd/seq, whole runs, medians: zavotrin %.1f ms, busybox true %.1f ms" % (
        medians(without["zavotrin"])[0], medians(without["true"])[0]))
    print("Peak memory without /dev/snd/seq, medians: zavotrin {:,} KiB, busybox true {:,} KiB".format(
        medians(without["zavotrin"])[PEAK_MEMORY], medians(without["true"])[PEAK_MEMORY]))

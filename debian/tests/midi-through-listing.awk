# SPDX-FileCopyrightText: 2026 The Zavotrin developers
# SPDX-License-Identifier: MIT

# awk -v port=NAME -f midi-through-listing.awk OUTPUT: whether OUTPUT is a
# listing, the inputs' heading and their lines, then the outputs' heading and
# theirs, with the port NAME among the inputs and among the outputs; any other
# line fails it. An exit in a rule still runs END, whose own exit status
# would replace the first: END reads it from bad.
NR == 1 && $0 != "MIDI Input Devices:" { bad = 1; exit }
NR == 1 { section = "inputs"; next }
$0 == "MIDI Output Devices:" && section == "inputs" { section = "outputs"; next }
!/^DevID #[ 0-9][0-9] \[.*\]$/ { bad = 1; exit }
substr($0, 11) == "[" port "]" { found[section] = 1 }
END { exit bad || !(found["inputs"] && found["outputs"]) }

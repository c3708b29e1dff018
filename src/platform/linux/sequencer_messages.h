// What the lister says on stderr when the ALSA sequencer will not open.
#ifndef ZAVOTRIN_SEQUENCER_MESSAGES_H
#define ZAVOTRIN_SEQUENCER_MESSAGES_H

// The sequencer device that "default" opens.
const char sequencer_device[] = "/dev/snd/seq";

/*
 * One line on stderr for snd_seq_open's negative errno err, saying why where a
 * user can do something about it: that there is no sequencer here, or which
 * group device belongs to and how to join it.
 */
void say_why_sequencer_cannot_open(int err, const char *device);

#endif

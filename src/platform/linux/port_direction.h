// The direction Linux 6.5 and later give a sequencer port, which alsa-lib has
// a getter for only from 1.2.10 on.
#ifndef ZAVOTRIN_PORT_DIRECTION_H
#define ZAVOTRIN_PORT_DIRECTION_H

typedef struct _snd_seq_port_info snd_seq_port_info_t;

/*
 * The port's direction as the query filled it in: the input bit (1) for a port
 * that sends to the computer, the output bit (2) for one that receives, 0 from
 * a kernel that does not say. For a MIDI 2.0 group it is its function block's.
 */
unsigned port_direction(const snd_seq_port_info_t *port);

#endif

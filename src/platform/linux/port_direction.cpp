#include "port_direction.h"

#include <alsa/version.h>

#if SND_LIB_VERSION >= SND_LIB_VER(1, 2, 10)

#include <alsa/asoundlib.h>

unsigned port_direction(const snd_seq_port_info_t *port)
{
	return static_cast<unsigned>(snd_seq_port_info_get_direction(port));
}

#else

/*
 * alsa-lib's port record is the kernel's struct snd_seq_port_info, which the
 * query fills whole: the direction is the byte after time_queue, the first of
 * what headers before Linux 6.5 call reserved, and older kernels leave it 0.
 * The kernel's header is kept apart from alsa-lib's, whose structures it
 * defines again under the same names.
 */
#include <cstddef>
#include <sound/asequencer.h>

unsigned port_direction(const snd_seq_port_info_t *port)
{
	const unsigned char *record = reinterpret_cast<const unsigned char *>(port);

	return record[offsetof(struct snd_seq_port_info, time_queue) + 1];
}

#endif

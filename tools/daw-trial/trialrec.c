/* trialrec: a small JACK client that records what the host plays and
 * counts the server's xruns, for the DAW trial.
 *
 *   trialrec OUT_PREFIX SECONDS [SOURCE_PORT_L SOURCE_PORT_R]
 *
 * Records two input ports into OUT_PREFIX.f32 (interleaved 32-bit floats,
 * the server's rate), writes one line per process cycle to OUT_PREFIX.cyc
 * ("recorded_frame transport_frame rolling") so the recording can be laid
 * against the session's timeline, and one line per xrun to OUT_PREFIX.xrun
 * ("recorded_frame delayed_usecs"). Stops after SECONDS, or at SIGINT or
 * SIGTERM. The process callback only copies into buffers allocated before
 * activation; files are written by the main thread at the end.
 */
#include <jack/jack.h>
#include <jack/statistics.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define MAX_CYCLES (1 << 20)
#define MAX_XRUNS 4096

static jack_client_t *client;
static jack_port_t *in_l, *in_r;
static float *samples;
static size_t capacity_frames;
static atomic_size_t frames_recorded;

struct cycle { size_t rec; jack_nframes_t pos; int rolling; };
static struct cycle *cycles;
static atomic_size_t cycle_count;

struct xrun { size_t rec; float delayed; };
static struct xrun xruns[MAX_XRUNS];
static atomic_size_t xrun_count;
static volatile sig_atomic_t stop_requested;

static int on_process(jack_nframes_t n, void *arg)
{
  (void)arg;
  const float *l = jack_port_get_buffer(in_l, n);
  const float *r = jack_port_get_buffer(in_r, n);
  size_t at = atomic_load(&frames_recorded);
  jack_position_t pos;
  jack_transport_state_t st = jack_transport_query(client, &pos);
  size_t c = atomic_load(&cycle_count);
  if (c < MAX_CYCLES) {
    cycles[c].rec = at;
    cycles[c].pos = pos.frame;
    cycles[c].rolling = st == JackTransportRolling;
    atomic_store(&cycle_count, c + 1);
  }
  for (jack_nframes_t i = 0; i < n && at < capacity_frames; ++i, ++at) {
    samples[2 * at] = l[i];
    samples[2 * at + 1] = r[i];
  }
  atomic_store(&frames_recorded, at);
  return 0;
}

static int on_xrun(void *arg)
{
  (void)arg;
  size_t x = atomic_load(&xrun_count);
  if (x < MAX_XRUNS) {
    xruns[x].rec = atomic_load(&frames_recorded);
    xruns[x].delayed = jack_get_xrun_delayed_usecs(client);
    atomic_store(&xrun_count, x + 1);
  }
  return 0;
}

static void on_signal(int s) { (void)s; stop_requested = 1; }

static FILE *open_out(const char *prefix, const char *ext)
{
  char name[4096];
  snprintf(name, sizeof name, "%s.%s", prefix, ext);
  FILE *f = fopen(name, "wb");
  if (!f) { perror(name); exit(1); }
  return f;
}

int main(int argc, char **argv)
{
  if (argc < 3) {
    fprintf(stderr, "usage: %s OUT_PREFIX SECONDS [SRC_L SRC_R]\n", argv[0]);
    return 2;
  }
  const char *prefix = argv[1];
  double seconds = atof(argv[2]);
  jack_status_t status;
  client = jack_client_open("trialrec", JackNoStartServer, &status);
  if (!client) { fprintf(stderr, "cannot connect to the JACK server (0x%x)\n", status); return 1; }
  jack_nframes_t rate = jack_get_sample_rate(client);
  capacity_frames = (size_t)(seconds * rate) + rate;
  samples = calloc(capacity_frames * 2, sizeof(float));
  cycles = calloc(MAX_CYCLES, sizeof *cycles);
  if (!samples || !cycles) { fprintf(stderr, "out of memory\n"); return 1; }
  in_l = jack_port_register(client, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  in_r = jack_port_register(client, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(client, on_process, NULL);
  jack_set_xrun_callback(client, on_xrun, NULL);
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  if (jack_activate(client)) { fprintf(stderr, "cannot activate\n"); return 1; }
  if (argc >= 5) {
    if (jack_connect(client, argv[3], jack_port_name(in_l)) ||
        jack_connect(client, argv[4], jack_port_name(in_r)))
      fprintf(stderr, "trialrec: cannot connect %s / %s\n", argv[3], argv[4]);
  }
  printf("trialrec: recording at %u Hz, period %u\n", rate, jack_get_buffer_size(client));
  fflush(stdout);
  while (!stop_requested && atomic_load(&frames_recorded) < (size_t)(seconds * rate))
    usleep(20000);
  jack_deactivate(client);
  size_t n = atomic_load(&frames_recorded);
  FILE *f = open_out(prefix, "f32");
  fwrite(samples, sizeof(float) * 2, n, f);
  fclose(f);
  f = open_out(prefix, "cyc");
  size_t nc = atomic_load(&cycle_count);
  for (size_t i = 0; i < nc; ++i)
    fprintf(f, "%zu %u %d\n", cycles[i].rec, cycles[i].pos, cycles[i].rolling);
  fclose(f);
  f = open_out(prefix, "xrun");
  size_t nx = atomic_load(&xrun_count);
  for (size_t i = 0; i < nx; ++i)
    fprintf(f, "%zu %.0f\n", xruns[i].rec, xruns[i].delayed);
  fclose(f);
  printf("trialrec: %zu frames, %zu xruns\n", n, nx);
  jack_client_close(client);
  return 0;
}

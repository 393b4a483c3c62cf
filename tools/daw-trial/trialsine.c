/* trialsine: a JACK client that plays a steady 1 kHz sine (amplitude 0.5)
 * on one output port, the DAW trial's input. Runs until SIGINT or SIGTERM.
 *   trialsine [FREQUENCY_HZ]
 */
#include <jack/jack.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static jack_port_t *out;
static double phase, step;
static volatile sig_atomic_t stop_requested;

static int on_process(jack_nframes_t n, void *arg)
{
  (void)arg;
  float *o = jack_port_get_buffer(out, n);
  for (jack_nframes_t i = 0; i < n; ++i) {
    o[i] = (float)(0.5 * sin(phase));
    phase += step;
    if (phase > 2.0 * M_PI) phase -= 2.0 * M_PI;
  }
  return 0;
}

static void on_signal(int s) { (void)s; stop_requested = 1; }

int main(int argc, char **argv)
{
  double hz = argc > 1 ? atof(argv[1]) : 1000.0;
  jack_status_t status;
  jack_client_t *c = jack_client_open("trialsine", JackNoStartServer, &status);
  if (!c) { fprintf(stderr, "cannot connect to the JACK server (0x%x)\n", status); return 1; }
  step = 2.0 * M_PI * hz / jack_get_sample_rate(c);
  out = jack_port_register(c, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(c, on_process, NULL);
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  if (jack_activate(c)) { fprintf(stderr, "cannot activate\n"); return 1; }
  while (!stop_requested) usleep(50000);
  jack_client_close(c);
  return 0;
}

// A real desktop notification service for the desktop tests: a session bus of the test's own and
// dunst on the test's virtual display, which reads its notifications back through its control
// command (dunstctl), shows them on the screen and invokes their actions over D-Bus.
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, waitFor } from './harness.mjs';

const APP_ID = 'de.tessmoor.zuriduradi';

// Notifications stay until they are closed or withdrawn, so that a test can read them; the look
// follows the program's colours.
const CONFIG = (iconDir) => `[global]
    monitor = 0
    follow = none
    width = 460
    height = 180
    origin = top-right
    offset = 24x48
    notification_limit = 5
    padding = 12
    horizontal_padding = 14
    frame_width = 2
    frame_color = "#c8aa6e"
    separator_height = 2
    font = DejaVu Sans 12
    markup = full
    format = "<b>%s</b>\\n%b"
    alignment = left
    word_wrap = yes
    show_indicators = no
    icon_position = left
    min_icon_size = 48
    max_icon_size = 56
    icon_path = ${iconDir}
    sticky_history = yes
    history_length = 100
    mouse_left_click = do_action, close_current

[urgency_low]
    background = "#10131c"
    foreground = "#f0e6d2"
    timeout = 0

[urgency_normal]
    background = "#10131c"
    foreground = "#f0e6d2"
    timeout = 0

[urgency_critical]
    background = "#10131c"
    foreground = "#f0e6d2"
    timeout = 0
`;

// A session bus that starts no services on demand: only what a test runs itself is on it.
const BUS_CONFIG = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

/** A session bus of the test's own, without the system's activatable services. */
export async function startSessionBus() {
  const config = join(mkdtempSync(join(tmpdir(), 'korvane-bus-')), 'session.conf');
  writeFileSync(config, BUS_CONFIG);
  const proc = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  proc.stdout.on('data', (d) => (out += d));
  const address = await waitFor('the session bus', () => out.trim().split('\n')[0]);
  return { address, stop: () => proc.kill('SIGTERM') };
}

/** dunst on `display`, owning org.freedesktop.Notifications on the bus at `busAddress`. */
export async function startNotificationService(display, busAddress) {
  const dir = mkdtempSync(join(tmpdir(), 'korvane-dunst-'));
  // The program's icon where the service looks up icons by name, as an installed icon theme has it.
  const iconDir = join(dir, 'icons');
  mkdirSync(iconDir);
  copyFileSync(join(ROOT, 'build/art/host/icons/128x128.png'), join(iconDir, `${APP_ID}.png`));
  const config = join(dir, 'dunstrc');
  writeFileSync(config, CONFIG(iconDir));
  const env = { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: busAddress };
  let log = '';
  const proc = spawn('dunst', ['-config', config], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  proc.stdout.on('data', (d) => (log += d));
  proc.stderr.on('data', (d) => (log += d));
  const ctl = (...args) => execFileSync('dunstctl', args, { env, stdio: ['ignore', 'pipe', 'pipe'] }).toString();
  await waitFor(
    'dunst on the bus',
    () => {
      try {
        ctl('is-paused');
        return true;
      } catch {
        return false;
      }
    },
    10000,
  );

  /** The closed notifications, newest first, as {summary, body, message, appname, icon, id}. */
  function history() {
    const data = JSON.parse(ctl('history')).data[0];
    return data.map((n) => ({
      id: n.id.data,
      summary: n.summary.data,
      body: n.body.data,
      message: n.message.data,
      appname: n.appname.data,
      icon: n.icon_path.data,
    }));
  }

  return {
    /** What dunst itself printed (it warns about images it could not load, for example). */
    log: () => log,
    displayed: () => Number(ctl('count', 'displayed').trim()),
    history,
    /**
     * The notifications on the screen now: closes them all (that puts them into the history) and
     * reads them back. Only for the end of a step: the program learns that they were closed.
     */
    takeDisplayed() {
      const before = new Set(history().map((n) => n.id));
      ctl('close-all');
      return history().filter((n) => !before.has(n.id));
    },
    /** The default action of the first notification on the screen, as a click would invoke it. */
    click: () => ctl('action', '0'),
    stop() {
      proc.kill('SIGTERM');
    },
  };
}

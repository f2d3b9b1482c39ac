// Copies an executable into the PC over the console, as base64 lines that
// the shell decodes into /root/NAME with the terminal's echo off (not into
// /bin, whose links to busybox a name like "sh" would write through). The
// lines are sent only once the echo is off (the shell says "<<ready>>"), so
// that they arrive as lines and the end of input (Ctrl-D) ends them.
// waitFor(text) resolves when the console has shown text.
export async function sendExecutable(emulator, waitFor, name, bytes) {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  const lines = btoa(binary).replace(/.{1,76}/g, "$&\n");
  // Each marker is split so that the echoed command line does not hold it.
  const ready = waitFor(`<<ready ${name}>>`);
  const sent = waitFor(`<<sent ${name}>>`);
  emulator.serial0_send(`stty -echo; echo "<""<ready ${name}>>"; base64 -d >/root/${name}; ` +
    `stty echo; chmod 755 /root/${name}; echo "<""<sent ${name}>>"\r`);
  await ready;
  emulator.serial0_send(lines + "\x04");
  await sent;
}

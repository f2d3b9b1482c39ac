// Copies an executable into the PC's /root/NAME over the console (not into
// /bin, whose links to busybox a name like "sh" would write through), as
// the runner carries one: the guest's terminal set raw (no echo, no line
// editing, no signal keys, no translation), the bytes in chunks that the
// guest asks for one at a time, each no larger than the 4096 bytes that its
// terminal buffers. The terminal's settings are restored after.
// waitFor(text) resolves when the console has shown text; onProgress(bytes)
// follows the copy. Throws when the guest stops answering.
const chunkSize = 4096;
const patience = 20000;  // ms for one answer of the guest's

export async function sendExecutable(emulator, waitFor, name, bytes, onProgress) {
  const answered = (text) => Promise.race([waitFor(text), new Promise((resolve, reject) =>
    setTimeout(() => reject(new Error(`no ${text} within ${patience} ms`)), patience))]);
  const path = `/root/${name}`;
  // The markers are split, so that the echoed command line does not hold them.
  const done = `<<sent ${name}>>`;
  let next = answered(bytes.length ? "@A@" : done);
  emulator.serial0_send(`s=$(stty -g); stty raw -echo -iexten; : >${path}; n=${bytes.length}; ` +
    `while [ $n -gt 0 ]; do c=${chunkSize}; [ $n -lt $c ] && c=$n; echo @""A@; ` +
    `head -c $c >>${path}; n=$((n-c)); done; stty "$s"; chmod 755 ${path}; echo "<""<sent ${name}>>"\r`);
  await next;
  for (let at = 0; at < bytes.length; at += chunkSize) {
    next = answered(at + chunkSize < bytes.length ? "@A@" : done);
    emulator.serial_send_bytes(0, bytes.subarray(at, at + chunkSize));
    await next;
    onProgress(Math.min(bytes.length, at + chunkSize));
  }
}

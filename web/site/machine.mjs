// The emulated PC, as the page starts it and as the build boots it to save
// its state: a state restores only into the machine it was saved from.

export const files = {
  wasm: "v86.wasm",
  bios: "bios.bin",
  vgaBios: "vgabios-stdvga.bin",
  kernel: "bzImage",
  initrd: "initrd.gz",
  state: "state.bin.zst",
};

// With no387 the kernel emulates the x87 unit in software, traps included,
// and the guest has no SSE; the kernel hands the unknown word GLIBC_TUNABLES
// to init's environment, so that busybox's C library keeps off its SSE
// string routines. init_on_free clears the memory that the kernel frees
// (the packed initramfs among it), which makes the saved state a quarter
// smaller.
const hwcaps = "-SSE2,-SSSE3,-SSE4_1,-SSE4_2,-AVX,-AVX2,-CMOV";
export const cmdline =
  `console=ttyS0 no387 quiet init_on_free=1 GLIBC_TUNABLES=glibc.cpu.hwcaps=${hwcaps}`;

// image(name) gives the emulator's form of a file of the site. The kernel
// loader puts the initramfs at 64 MiB, so the machine needs more than that.
export function machineOptions(image) {
  return {
    wasm_path: files.wasm,
    memory_size: 96 << 20,
    vga_memory_size: 2 << 20,
    bios: image(files.bios),
    vga_bios: image(files.vgaBios),
    autostart: true,
    disable_keyboard: true,
    disable_mouse: true,
    disable_speaker: true,
  };
}

// Starts a machine made with autostart false from a saved state, once the
// emulator has loaded; a damaged state rejects. The emulator's own restore
// clears the whole memory before it copies in the saved pages. Here the
// machine has not run: its memory is as the emulator allocated it, zero but
// for the BIOS images that its set-up copied below 1 MiB. So only the
// saved pages are written, and the unsaved ones below 1 MiB cleared.
export function startFromState(emulator, state) {
  return new Promise((resolve, reject) => {
    emulator.add_listener("emulator-loaded", () => {
      const cpu = emulator.v86.cpu;
      cpu.unpack_memory = unpackIntoFreshMemory;
      try {
        emulator.v86.restore_state(state);
      } catch (error) {
        reject(error);
        return;
      }
      emulator.run();
      resolve();
    });
  });
}

const page = 4096;
function unpackIntoFreshMemory(bitmap, packed) {
  const pages = this.memory_size[0] / page;
  for (let n = 0, saved = 0; n < pages; n++) {
    if (bitmap.get(n)) this.mem8.set(packed.subarray(saved * page, ++saved * page), n * page);
    else if (n * page < 1 << 20) this.mem8.fill(0, n * page, (n + 1) * page);
  }
}

// A cold boot: the kernel, its initramfs and its command line.
export function bootOptions(image) {
  return { bzimage: image(files.kernel), initrd: image(files.initrd), cmdline };
}

// The shell's prompt, as init sets it.
export const prompt = "$ ";

// What a file is, from its first bytes: the page and the runner carry into
// the PC only an i386 Linux executable (ELF, 32 bits, i386, an executable
// or a shared object, the form of a position-independent one), and refuse
// anything else with one line that says what it is. The same check for
// both, in a module with no dependencies that a page and Node.js can load.
//
//   refusal(name, bytes, language) -> null, or the line that refuses it
//   language: "en" (the default) or "fr"

const machines = { 2: "SPARC", 3: "i386", 8: "MIPS", 20: "PowerPC", 21: "PowerPC 64", 22: "S/390",
  40: "ARM", 50: "IA-64", 62: "x86-64", 183: "AArch64", 243: "RISC-V", 258: "LoongArch" };
const elfTypes = { 1: ["relocatable object", "objet relogeable"], 2: ["executable", "exécutable"],
  3: ["shared object", "objet partagé"], 4: ["core dump", "fichier d'image mémoire (core)"] };
// OS/ABI bytes that Linux runs: System V (most linkers write it) and GNU/Linux.
const linuxAbis = [0, 3];

const words = {
  en: {
    refused: (name, what) => `${name} is not an i386 Linux executable: it is ${what}.`,
    empty: "an empty file",
    truncated: "an ELF file too short for its header",
    elf: (bits, type, machine) => `an ELF ${bits}-bit ${type} for ${machine}`,
    otherAbi: (abi) => `an ELF file for another system than Linux (OS/ABI ${abi})`,
    bigEndian: "a big-endian ELF file",
    script: (line) => `a script (${line})`,
    windows: "a Windows or DOS executable",
    macos: "a macOS executable",
    archive: "an archive or a compressed file",
    text: "a text file",
    data: "not an executable (no ELF header)",
  },
  fr: {
    refused: (name, what) => `${name} n'est pas un exécutable Linux i386 : c'est ${what}.`,
    empty: "un fichier vide",
    truncated: "un fichier ELF trop court pour son en-tête",
    elf: (bits, type, machine) => `un ${type} ELF ${bits} bits pour ${machine}`,
    otherAbi: (abi) => `un fichier ELF pour un autre système que Linux (OS/ABI ${abi})`,
    bigEndian: "un fichier ELF gros-boutiste",
    script: (line) => `un script (${line})`,
    windows: "un exécutable Windows ou DOS",
    macos: "un exécutable macOS",
    archive: "une archive ou un fichier compressé",
    text: "un fichier texte",
    data: "pas un exécutable (aucun en-tête ELF)",
  },
};

const startsWith = (bytes, ...magic) => magic.every((byte, i) => bytes[i] === byte);

// What the bytes are, in the words of the language; null for an i386 Linux
// executable or shared object.
export function whatIs(bytes, language = "en") {
  const w = words[language] ?? words.en;
  const fr = language === "fr" ? 1 : 0;
  if (bytes.length === 0) return w.empty;
  if (startsWith(bytes, 0x7f, 0x45, 0x4c, 0x46)) {
    if (bytes.length < 52) return w.truncated;
    if (bytes[5] !== 1) return w.bigEndian;
    const type = bytes[16] | (bytes[17] << 8);
    const machine = bytes[18] | (bytes[19] << 8);
    const bits = bytes[4] === 2 ? 64 : 32;
    if (bits === 32 && machine === 3 && (type === 2 || type === 3)) {
      return linuxAbis.includes(bytes[7]) ? null : w.otherAbi(bytes[7]);
    }
    const typeWords = elfTypes[type]?.[fr] ?? (fr ? "fichier" : "file");
    return w.elf(bits, typeWords, machines[machine] ?? `machine ${machine}`);
  }
  if (startsWith(bytes, 0x23, 0x21)) {
    const line = new TextDecoder().decode(bytes.subarray(0, 80)).split("\n")[0];
    return w.script(line);
  }
  if (startsWith(bytes, 0x4d, 0x5a)) return w.windows;
  const magic = (bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]) >>> 0;
  if ([0xfeedface, 0xfeedfacf, 0xcefaedfe, 0xcffaedfe, 0xcafebabe].includes(magic)) return w.macos;
  if (startsWith(bytes, 0x50, 0x4b) || startsWith(bytes, 0x1f, 0x8b) ||
      startsWith(bytes, 0x28, 0xb5, 0x2f, 0xfd) || startsWith(bytes, 0xfd, 0x37, 0x7a, 0x58)) {
    return w.archive;
  }
  // Text: no NUL and no control byte but tab, line ends and form feed.
  const head = bytes.subarray(0, 4096);
  if (head.every((b) => b >= 0x20 || b === 9 || b === 10 || b === 13 || b === 12)) return w.text;
  return w.data;
}

export function refusal(name, bytes, language = "en") {
  const what = whatIs(bytes, language);
  return what === null ? null : (words[language] ?? words.en).refused(name, what);
}

// The page's words, in English and in French. index.html names them:
// data-text="KEY" for an element's text, data-html="KEY" for text with
// markup, data-label="KEY" for its aria-label; page.mjs uses the rest.
export const words = {
  en: {
    title: "Console programs on an emulated PC",
    other: "Français",
    otherLabel: "Lire la page en français",
    version: (v) => `Version ${v}`,
    updateReady: (v) => `Version ${v} is ready.`,
    loadUpdate: "Load it",
    terminal: "Terminal: the PC's console",
    terminalInput: "Terminal input",
    leave: "Esc then Tab: leave the terminal",
    keys: "Keys that a phone keyboard lacks",
    ctrlC: "Control C: stop the program",
    ctrlD: "Control D: end of input",
    enter: "Enter",
    download: "Download of the PC",
    loading: (done, total) => `Loading the PC: ${done} of ${total} MB…`,
    starting: "Starting the PC…",
    ready: (cold, ms) => `Ready: started ${cold ? "by a cold boot" : "from the saved state"} in ${ms} ms.`,
    errorIn: "Run-time error in ",
    explanationNote: "Each address is followed by the routine that holds it and its line: the " +
      "first is where the error came (for a failed check, the check right after the operation " +
      "that failed), the others are the calls that led there. The line is marked in the source.",
    ownProgram: (name) => `${name}, opened from your disk`,
    source: "Source",
    sourceLabel: "Source of the program",
    programs: "Programs",
    run: (name) => `Run ${name}`,
    view: "source",
    viewLabel: (name) => `Show the source of ${name}`,
    busy: (name) => `${name} was not started: a program is running. Ctrl-C stops it.`,
    intro: "The terminal is the console of a small PC emulated in this page: a 486SX " +
      "running Linux, with the programs on its path, exactly as they were built for 32-bit x86 " +
      "Linux. Click a program to run it, or type its name and press Enter. They speak French and " +
      "read what you type. Nothing leaves this page: it needs no server and, once loaded, no network.",
    tips: "Try <code>10</code> for <code>sum_to_n</code> (<code>abc</code> ends with run-time " +
      "error 106), <code>2</code> and <code>-5</code> for <code>linear_equation</code> " +
      "(<code>1e400</code>, beyond the range of a double, ends with run-time error 207). The shell " +
      "is busybox's: pipes, files and exit statuses work as on any Linux, for instance " +
      "<code>echo 10 | sum_to_n</code>, then <code>echo $?</code>. Ctrl-C stops a program.",
    options: "Options",
    screenReader: "Screen reader mode: the terminal's output is read out",
    open: "Run an i386 Linux executable from your disk:",
    copying: (name, done, total, perMiB) => `Copying ${name} into the PC: ${done} of ${total} MiB` +
      (perMiB ? ` (${perMiB} s per MiB)…` : "…"),
    waitPrompt: (name) => `${name} will be copied once the shell's prompt is back: ` +
      "the program that runs must end first (Ctrl-C stops it).",
    copied: (name, size, seconds) => `${name} (${size} bytes, copied in ${seconds} s) is in /root; running it.`,
    copyFailed: (name) => `The copy of ${name} stopped: the PC did not answer. Try again.`,
  },
  fr: {
    title: "Programmes console sur un PC émulé",
    other: "English",
    otherLabel: "Read the page in English",
    version: (v) => `Version ${v}`,
    updateReady: (v) => `La version ${v} est prête.`,
    loadUpdate: "La charger",
    terminal: "Terminal : la console du PC",
    terminalInput: "Saisie du terminal",
    leave: "Échap puis Tab : quitter le terminal",
    keys: "Touches qui manquent au clavier d'un téléphone",
    ctrlC: "Contrôle C : arrêter le programme",
    ctrlD: "Contrôle D : fin de la saisie",
    enter: "Entrée",
    download: "Téléchargement du PC",
    loading: (done, total) => `Chargement du PC : ${done} sur ${total} Mo…`,
    starting: "Démarrage du PC…",
    ready: (cold, ms) => `Prêt : démarré ${cold ? "à froid" : "depuis l'état enregistré"} en ${ms} ms.`,
    errorIn: "Erreur d'exécution dans ",
    explanationNote: "Chaque adresse est suivie de la routine qui la contient et de sa ligne : " +
      "la première est celle où l'erreur est survenue (pour un contrôle en échec, le contrôle " +
      "juste après l'opération qui a échoué), les autres sont les appels qui y ont mené. La " +
      "ligne est marquée dans la source.",
    ownProgram: (name) => `${name}, ouvert depuis votre disque`,
    source: "Source",
    sourceLabel: "Source du programme",
    programs: "Programmes",
    run: (name) => `Lancer ${name}`,
    view: "source",
    viewLabel: (name) => `Afficher la source de ${name}`,
    busy: (name) => `${name} n'a pas été lancé : un programme tourne. Ctrl-C l'arrête.`,
    intro: "Le terminal est la console d'un petit PC émulé dans cette page : un 486SX sous " +
      "Linux, avec les programmes dans son chemin, tels qu'ils ont été compilés pour Linux x86 " +
      "32 bits. Cliquez sur un programme pour le lancer, ou tapez son nom puis Entrée. Ils " +
      "parlent français et lisent ce que vous tapez. Rien ne quitte cette page : elle n'a besoin " +
      "d'aucun serveur et, une fois chargée, d'aucun réseau.",
    tips: "Essayez <code>10</code> pour <code>sum_to_n</code> (<code>abc</code> finit par " +
      "l'erreur d'exécution 106), <code>2</code> et <code>-5</code> pour " +
      "<code>linear_equation</code> (<code>1e400</code>, hors de la plage d'un double, finit par " +
      "l'erreur d'exécution 207). Le shell est celui de busybox : tubes, fichiers et codes de " +
      "sortie fonctionnent comme sous tout Linux, par exemple <code>echo 10 | sum_to_n</code>, " +
      "puis <code>echo $?</code>. Ctrl-C arrête un programme.",
    options: "Options",
    screenReader: "Mode lecteur d'écran : la sortie du terminal est lue",
    open: "Lancer un exécutable Linux i386 depuis votre disque :",
    copying: (name, done, total, perMiB) => `Copie de ${name} dans le PC : ${done} sur ${total} Mio` +
      (perMiB ? ` (${perMiB} s par Mio)…` : "…"),
    waitPrompt: (name) => `${name} sera copié dès le retour de l'invite du shell : ` +
      "le programme en cours doit d'abord finir (Ctrl-C l'arrête).",
    copied: (name, size, seconds) =>
      `${name} (${size} octets, copié en ${seconds} s) est dans /root ; il est lancé.`,
    copyFailed: (name) => `La copie de ${name} s'est arrêtée : le PC n'a pas répondu. Réessayez.`,
  },
};

// The page's language: the one chosen with the switch, else the first of
// the browser's languages that the page speaks, else English.
export function chooseLanguage(chosen, preferred) {
  if (words[chosen]) return chosen;
  for (const language of preferred) {
    const code = language.slice(0, 2).toLowerCase();
    if (words[code]) return code;
  }
  return "en";
}

// What a blind user hears: the program as a person runs it (the host built without automation,
// keys typed through the X server with xdotool) with Orca, a screen reader that others wrote, in
// an Italian locale. Orca speaks through speech-dispatcher, whose generic module writes each
// utterance to a file instead of a synthesiser (audio, had it any, goes to libao's null driver).
// The walk signs in, moves through the rows, opens a folder and comes back, moves a file to the
// trash, refreshes with the service stopped and uploads a file chosen in GTK's file chooser,
// and checks what was said at each step. Orca's own words (roles, its start) and some of its
// ways differ between its versions: they are keyed to the version. ORVELLA_ORCA names another
// Orca than the system's (scripts/test runs the walk again with the one scripts/orca-newer
// unpacks).
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, expect, test } from "vitest";
import { DEMO, Desktop, OUT_FOLDER, PATIENCE_MS, RELEASE_BINARY, Service, until } from "./harness";

const run = promisify(execFile);
const TREE_READER = join(import.meta.dirname, "atspi-tree.py");
const ITALIAN = { LANG: "it_IT.UTF-8", LC_ALL: "it_IT.UTF-8", LANGUAGE: "it" };
/** The Orca that reads the program: the system's unless told. */
const ORCA = process.env.ORVELLA_ORCA ?? "orca";

/** Heard when the list is shown after signing in and after leaving Documenti: the program's words. */
const HOME_LANDING = ["Documenti, cartella, 2 elementi", "Home, 5 elementi"];

/**
 * Orca's own words, by its major version, and where its ways differ; the program's words are
 * the same under every one.
 */
interface OrcaWords {
  started: string;
  firstStop: string[];
  /**
   * Heard when Alt+Up lands on the folder the user left. Orca 48 takes Alt+Up for a move by line
   * and reads the landing row as a line (its cells, or its name alone, as the removal of the old
   * rows and the new focus meet): the row is heard, not its description (the place and count).
   */
  leftFolder: string[];
  /** What "where am I" says of a row besides its name: its role or its place. */
  whereAmIRow: string;
  /** Orca+Z, which hands typed letters to the list; none where focus mode does that already. */
  quickKeys?: { off: string; on: string };
}

const ORCA_WORDS: Record<string, OrcaWords> = {
  "43": {
    started: "Lettore schermo attivo",
    firstStop: ["Orvella Drive cornice."],
    leftFolder: HOME_LANDING,
    whereAmIRow: "riga di tabella",
    quickKeys: {
      off: "Tasti di navigazione per struttura non attivi.",
      on: "Tasti di navigazione per struttura attivi.",
    },
  },
  "48": {
    started: "Lettore schermo attivo",
    firstStop: ["Orvella Drive cornice"],
    leftFolder: ["Documenti"],
    whereAmIRow: "riga 5 di 5",
  },
};

let desktop: Desktop;
let service: Service;
let speech: Speech;
let orca: ChildProcess | undefined;
let app: ChildProcess | undefined;
let words: OrcaWords | undefined;
/** Orca's major version, which names the walk's transcript and screenshot. */
let major = "";
/** A file of a few MiB, which the service reads at a slow link's pace: a run of two seconds. */
let uploadPath = "";
const UPLOAD_BYTES = 4 * 1024 * 1024;

/** speech-dispatcher with one output module: the generic one, writing what it is given. */
class Speech {
  private constructor(
    readonly log: string,
    private readonly server: ChildProcess,
  ) {}

  static async start(env: NodeJS.ProcessEnv, home: string): Promise<Speech> {
    const config = join(home, "speech");
    const log = join(home, "speech.log");
    await mkdir(join(config, "modules"), { recursive: true });
    await writeFile(log, "");
    await writeFile(join(home, ".libao"), "default_driver=null\n");
    await writeFile(
      join(config, "speechd.conf"),
      [
        `LogDir "${join(home, "speech-logs")}"`,
        'AudioOutputMethod "libao"',
        'AddModule "textlog" "sd_generic" "textlog.conf"',
        'DefaultModule "textlog"',
        'DefaultLanguage "it"',
        "",
      ].join("\n"),
    );
    // One utterance a line; the module strips Orca's markup and quotes the text for the shell.
    await writeFile(
      join(config, "modules", "textlog.conf"),
      [
        `GenericExecuteSynth "printf %s \\'$DATA\\' >> ${log}; echo >> ${log}"`,
        'AddVoice "it" "MALE1" "it"',
        'GenericLanguage "it" "it" "utf-8"',
        "",
      ].join("\n"),
    );
    await mkdir(join(home, "speech-logs"));
    const server = spawn("speech-dispatcher", ["--run-single", "--timeout", "0", "-C", config], {
      env: { ...env, ...ITALIAN },
      stdio: "ignore",
    });
    const socket = join(env.XDG_RUNTIME_DIR!, "speech-dispatcher", "speechd.sock");
    await until(() => existsSync(socket), Boolean, `speech-dispatcher's socket ${socket}`);
    return new Speech(log, server);
  }

  /** Every utterance so far, one a line. */
  async lines(): Promise<string[]> {
    return (await readFile(this.log, "utf8")).split("\n").filter((line) => line.trim() !== "");
  }

  async close(): Promise<void> {
    await stop(this.server);
  }
}

async function stop(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((done) => child.once("exit", done));
  child.kill();
  await ended;
}

/** Utterances joined as they are heard: Orca splits sentences into utterances of their own. */
const heard = (lines: string[]) => lines.join(" ").replace(/\s+/g, " ");

/** How long a person listens to the end of what Orca said before the next key. */
const LISTENING_MS = 300;

/** The walk's transcript: Orca's version, each step with what it said, every utterance. */
const transcript: string[] = [];
/** Each step of the walk and the first utterance after its keys. */
const steps: { step: string; from: number }[] = [];

/**
 * Phrases a step must not make Orca say. Orca speaks in the order things happen, so the next
 * step's phrases are the later sign that all the step had to say is said: the phrases are
 * looked for up to there.
 */
let unwanted: { step: string; from: number; phrases: string[] } | undefined;

/**
 * Runs `act` and waits until Orca has said each of `phrases`, in this order, after it; yields
 * what was said. None of `never` may be heard from the step's start until the next step's
 * phrases are.
 */
async function says(
  step: string,
  act: () => Promise<unknown>,
  phrases: string[],
  never: string[] = [],
): Promise<string> {
  const before = (await speech.lines()).length;
  steps.push({ step, from: before });
  await act();
  const said = async () => heard((await speech.lines()).slice(before));
  const inOrder = (text: string) => {
    let from = 0;
    for (const phrase of phrases) {
      const at = text.indexOf(phrase, from);
      if (at < 0) return false;
      from = at + phrase.length;
    }
    return true;
  };
  await expect
    .poll(async () => inOrder(await said()), { timeout: PATIENCE_MS, interval: 100 })
    .toBe(true)
    .catch(() => {});
  const text = await said();
  expect(inOrder(text), `${step}: heard "${text}", wanted ${JSON.stringify(phrases)}`).toBe(true);
  if (unwanted) {
    const lines = await speech.lines();
    const upToHere = `${heard(lines.slice(unwanted.from, before))} ${text.slice(0, text.indexOf(phrases[0]!))}`;
    for (const phrase of unwanted.phrases) {
      expect(upToHere, `${unwanted.step}: "${phrase}" heard before "${step}"`).not.toContain(phrase);
    }
    unwanted = undefined;
  }
  if (never.length > 0) unwanted = { step, from: before, phrases: never };
  // A person presses the next key once the speech is over, not the instant it is written: Orca
  // 48 asked "where am I" at once after a listing's landing row answered on a row it had left
  // (1 of 2 walks). A person's pace, which no check here rests on.
  await new Promise((resolve) => setTimeout(resolve, LISTENING_MS));
  return text;
}

const xdotool = (...args: string[]) => run("xdotool", args, { env: desktop.env });
// A person's pace at the keyboard, which Orca's reading is made for: the keys of a step a tenth
// of a second apart, typed text a fiftieth.
const keys = (...names: string[]) => () => xdotool("key", "--delay", "100", ...names);
const type = (text: string) => xdotool("type", "--delay", "20", text);
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function tree(): Promise<string> {
  return (await run("/usr/bin/python3", [TREE_READER], { env: desktop.env })).stdout;
}

/** Waits until the window's accessible tree has a line that `wanted` matches. */
const treeShows = (wanted: RegExp) =>
  expect
    .poll(tree, { timeout: PATIENCE_MS, message: `${String(wanted)} in the accessible tree` })
    .toMatch(wanted);

beforeAll(async () => {
  if (!existsSync(RELEASE_BINARY)) {
    throw new Error(`no host built without automation at ${RELEASE_BINARY} (see scripts/test)`);
  }
  desktop = await Desktop.start({ accessible: true, windowManager: true });
  service = await Service.start({ uploadBytesPerSecond: UPLOAD_BYTES / 2 });
  await mkdir(OUT_FOLDER, { recursive: true });
  uploadPath = join(desktop.home, "registrazione.bin");
  await writeFile(uploadPath, Buffer.alloc(UPLOAD_BYTES));
  speech = await Speech.start(desktop.env, desktop.home);
  const version = (await run(ORCA, ["--version"], { env: desktop.env })).stdout.trim();
  major = /(\d+)\./.exec(version)?.[1] ?? "";
  words = ORCA_WORDS[major];
  transcript.push(`${version}, speaking through speech-dispatcher's generic module`);
  orca = spawn(ORCA, ["--replace"], { env: { ...desktop.env, ...ITALIAN }, stdio: "ignore" });
  // Orca's first words, in its version's words when they are known.
  await until(
    () => speech.lines(),
    (lines) => (words ? heard(lines).includes(words.started) : lines.length > 0),
    `start of Orca (${words?.started ?? "any words"})`,
  );
}, 60_000);

afterAll(async () => {
  if (speech) {
    const lines = await speech.lines();
    const walk = steps.map(({ step, from }, i) => {
      const to = steps[i + 1]?.from ?? lines.length;
      return `${step}: ${heard(lines.slice(from, to))}`;
    });
    transcript.splice(1, 0, ...walk);
    transcript.push("", "every utterance:", ...lines);
    await writeFile(join(OUT_FOLDER, `orca-${major}-speech.txt`), `${transcript.join("\n")}\n`);
  }
  await stop(app);
  await stop(orca);
  await Promise.all([speech?.close(), desktop?.close(), service?.close()]);
});

test("Orca names the program, each row, where the user is and what each action did", async () => {
  const started = Date.now();
  // The web view, which takes the focus before the page's field, is not heard as an object of
  // its own, let alone as an unavailable one.
  await says(
    "start",
    async () => {
      app = spawn(RELEASE_BINARY, [], {
        env: { ...desktop.env, ...ITALIAN },
        cwd: desktop.home,
        stdio: "ignore",
      });
    },
    ["Orvella Drive", "Email"],
    ["non disponibile"],
  );
  // Orca tells of the window before or after the page's field, as their events come.
  const firstStop = words?.firstStop ?? [];
  await expect
    .poll(
      async () => {
        const text = heard(await speech.lines());
        return firstStop.filter((phrase) => !text.includes(phrase));
      },
      { timeout: PATIENCE_MS, message: "Orca's words for the window" },
    )
    .toEqual([]);

  await says(
    "sign-in",
    async () => {
      await type(DEMO.email);
      await xdotool("key", "Tab");
      await type(DEMO.password);
      await xdotool("key", "Return");
    },
    HOME_LANDING,
  );

  // Each row is heard as the focus moves.
  // A move within the listing says no listing's result but on the row the listing landed on.
  for (const [step, key, row] of [
    ["down", "Down", "Foto, cartella, 1 elemento, condiviso"],
    ["down", "Down", "Progetti, cartella, 1 elemento"],
  ] as const) {
    await says(step, keys(key), [row], ["Home,"]);
  }
  await says("up twice", keys("Up", "Up"), ["Documenti, cartella, 2 elementi"]);

  // Where the user is, after every move.
  await says("open Documenti", keys("Return"), ["Appunti riunione.txt, file", "Documenti, 2 elementi"]);
  await says("Alt+Up", keys("alt+Up"), words?.leftFolder ?? HOME_LANDING);

  // What an action did, heard on the row the listing lands on.
  await says("End", keys("End"), ["Lista della spesa.md, file, 26 B"]);
  await says("Delete", keys("Delete"), [
    "Benvenuto.txt, file, 67 B, preferito",
    "Spostato nel cestino. Home, 4 elementi",
  ]);
  if (words) {
    await says("where am I", keys("KP_Enter"), [words.whereAmIRow]);
  }

  // A failed refresh is heard, and seen: the title bar no longer says "Aggiornato".
  await service.pause();
  await says("F5, service stopped", keys("F5"), [
    "Benvenuto.txt, file, 67 B, preferito",
    "Impossibile caricare l'elenco",
  ]);
  await treeShows(/\| Non aggiornato$/m);
  await run("import", ["-window", "root", join(OUT_FOLDER, `orca-${major}-failed-refresh.png`)], {
    env: desktop.env,
  });

  await service.resume();
  await says("Ctrl+R, service back", keys("ctrl+r"), ["Home, 4 elementi"]);
  await treeShows(/\| Aggiornato$/m);

  // Orca 43 takes typed letters as its quick keys in web content; with them off (Orca+Z) the
  // letters reach the list and move to the next name that starts with them. In Orca 48's focus
  // mode they reach it already.
  const quickKeys = words ? words.quickKeys : { off: "", on: "" };
  if (quickKeys) await says("Orca+Z", keys("Insert+z"), [quickKeys.off]);
  await says("type P", keys("p"), ["Progetti, cartella, 1 elemento"]);
  if (quickKeys) await says("Orca+Z again", keys("Insert+z"), [quickKeys.on]);

  // An upload run chosen from the keyboard: its start (the stop button that the page gives the
  // focus, described by the run's line) and its end (the row its listing lands on) are heard,
  // no progress tick of the page's.
  // Before the list come "Aggiorna", the trash toggle and "Carica". GTK's file chooser takes a
  // path in its location field (Ctrl+L), once the field is there; a Return that its completion
  // list takes leaves the chooser open, and the person presses it again.
  const otherWindows = async () =>
    (await xdotool("search", "--onlyvisible", "--name", ".", "getwindowname", "%@")).stdout
      .split("\n")
      .filter((name) => name !== "" && name !== "Orvella Drive");
  await xdotool("key", "--delay", "100", "shift+Tab", "shift+Tab", "shift+Tab");
  await xdotool("key", "Return");
  await until(otherWindows, (names) => names.length > 0, "GTK's file chooser");
  await pause(500);
  const uploadHeard = await says(
    "upload chosen",
    async () => {
      await xdotool("key", "ctrl+l");
      await pause(700);
      await type(uploadPath);
      await pause(700);
      await xdotool("key", "End");
      for (let presses = 0; presses < 3 && (await otherWindows()).length > 0; presses++) {
        await xdotool("key", "Return");
        await until(otherWindows, (names) => names.length === 0, "the chooser closing", 1500).catch(
          () => {},
        );
      }
    },
    ["Interrompi", "1/1: registrazione.bin", "1 file caricato. Home, 5 elementi"],
  );
  expect(uploadHeard, "a progress figure heard").not.toMatch(/\d+ ?%|MB di/);

  expect(unwanted, "a later step after every step that must leave something unsaid").toBeUndefined();
  transcript.push(`walk: ${((Date.now() - started) / 1000).toFixed(1)} s`);
}, 120_000);

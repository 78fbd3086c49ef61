// What the benchmarks share: medians, deadlines, a display to run windows in, the process trees
// whose memory and CPU time they read, and the table every benchmark prints its figures in.
// With BENCH_RESULTS set, each benchmark also appends its rows there as JSON lines, and
// `npx tsx bench/common.ts <file>` prints them as one table (bench/run does). With BENCH_SMOKE=1
// each benchmark runs once at small sizes: the figures show that it still measures, not how fast.
import { spawn, type ChildProcess } from "node:child_process";
import { appendFileSync, readdirSync, readFileSync } from "node:fs";

export interface Row {
  benchmark: string;
  engine: string;
  measured: string;
  against: string;
  ratio: string;
  target: string;
}

export const median = (values: number[]): number => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

export const ms = (value: number): string => `${value.toFixed(1)} ms`;
export const progress = (text: string): void => void process.stderr.write(`${text}\n`);

/** One round at small sizes (bench/run --smoke). */
export const SMOKE = process.env.BENCH_SMOKE === "1";

/** `full` normally, `smoke` in a smoke run; an environment variable's number wins over both. */
export function size(variable: string, full: number, smoke: number): number {
  const given = process.env[variable];
  return given !== undefined && given !== "" ? Number(given) : SMOKE ? smoke : full;
}

/**
 * What `promise` settles with, or a failure naming `what` once `seconds` have passed without it.
 * `onLate` runs then, to end what was waited for.
 */
export function deadline<T>(
  promise: Promise<T>,
  seconds: number,
  what: string,
  onLate?: () => void,
): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<never>((_, fail) => {
    timer = setTimeout(() => {
      onLate?.();
      fail(new Error(`${what} did not come within ${seconds} s`));
    }, seconds * 1000);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

/** The `measured` text of a row whose benchmark failed. */
const FAILED = "failed";

/**
 * Runs the named benchmarks one after the other and gathers their rows. One that fails leaves a
 * row saying so, and the others still run; `report` then ends the process with status 1.
 */
export async function runEach(
  names: readonly string[],
  run: (name: string) => Promise<Row[]>,
): Promise<Row[]> {
  const rows: Row[] = [];
  for (const name of names) {
    try {
      rows.push(...(await run(name)));
    } catch (error) {
      rows.push({
        benchmark: name,
        engine: "—",
        measured: `${FAILED}: ${error instanceof Error ? error.message : String(error)}`,
        against: "—",
        ratio: "—",
        target: "—",
      });
    }
  }
  return rows;
}

/**
 * Prints the rows as a table, and appends them to BENCH_RESULTS when it is set. A row of a
 * benchmark that failed sets the process's exit status to 1.
 */
export function report(rows: Row[]): void {
  printTable(rows);
  const file = process.env.BENCH_RESULTS;
  if (file) for (const row of rows) appendFileSync(file, `${JSON.stringify(row)}\n`);
  const failed = rows.filter((row) => row.measured.startsWith(FAILED));
  for (const row of failed) console.error(`${row.benchmark} (${row.engine}): ${row.measured}`);
  if (failed.length > 0) process.exitCode = 1;
}

export function printTable(rows: Row[]): void {
  const head: Row = {
    benchmark: "benchmark",
    engine: "engine",
    measured: "measured",
    against: "compared with",
    ratio: "ratio",
    target: "target",
  };
  const keys = Object.keys(head) as (keyof Row)[];
  const widths = keys.map((k) => Math.max(...[head, ...rows].map((r) => r[k].length)));
  const line = (r: Row) => `| ${keys.map((k, i) => r[k].padEnd(widths[i])).join(" | ")} |`;
  console.log(line(head));
  console.log(`|${widths.map((w) => "-".repeat(w + 2)).join("|")}|`);
  for (const row of rows) console.log(line(row));
}

export interface Display {
  env: NodeJS.ProcessEnv;
  close(): void;
}

/**
 * A display and a session bus of their own (Xvfb and dbus-daemon), so that windows neither
 * depend on nor disturb the user's desktop. The accessibility bridge is left off.
 */
export async function privateDisplay(): Promise<Display> {
  // What the program writes to descriptor 3 once it is ready; its ending before then fails.
  const readFd3 = (child: ChildProcess, name: string) =>
    deadline(
      new Promise<string>((done, fail) => {
        (child.stdio[3] as NodeJS.ReadableStream).once("data", (data) => done(String(data).trim()));
        child.once("error", fail);
        child.once("exit", (code) =>
          fail(new Error(`${name} ended with ${code} before it was ready`)),
        );
      }),
      30,
      `the readiness of ${name}`,
    );
  const stdio: ("ignore" | "pipe")[] = ["ignore", "ignore", "ignore", "pipe"];
  // Each in a process group of its own, so that ending the group also ends what the bus started
  // meanwhile (the accessibility bus the engine asks for).
  const start = (command: string, args: string[]) =>
    spawn(command, args, { stdio, detached: true });
  const xvfb = start("Xvfb", [
    "-displayfd",
    "3",
    "-screen",
    "0",
    "1280x800x24",
    "-nolisten",
    "tcp",
  ]);
  const bus = start("dbus-daemon", ["--session", "--nofork", "--print-address=3"]);
  const close = () => {
    for (const child of [bus, xvfb]) {
      try {
        process.kill(-child.pid!, "SIGTERM");
      } catch {
        // already gone
      }
    }
  };
  let number: string, address: string;
  try {
    [number, address] = await Promise.all([readFd3(xvfb, "Xvfb"), readFd3(bus, "dbus-daemon")]);
  } catch (error) {
    close();
    throw error;
  }
  return {
    env: {
      ...process.env,
      DISPLAY: `:${number}`,
      DBUS_SESSION_BUS_ADDRESS: address.split("\n")[0],
      NO_AT_BRIDGE: "1",
    },
    close,
  };
}

/** `root` and every process below it. */
export function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const parent = Number(statFields(Number(name))[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
    } catch {
      // gone meanwhile
    }
  }
  const tree: number[] = [];
  const walk = (pid: number) => {
    tree.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return tree;
}

/** The fields of /proc/<pid>/stat after the command name: state, ppid, ... */
function statFields(pid: number): string[] {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
}

/** The proportional set size of the processes, in bytes. */
export function pss(pids: number[]): number {
  let total = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      total += Number(/^Pss:\s+(\d+) kB$/m.exec(rollup)?.[1] ?? 0) * 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

/** Each process's name, proportional and private set sizes, for a breakdown on stderr. */
export function memoryByProcess(pids: number[]): string[] {
  const lines: string[] = [];
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kb = (field: string) =>
        Number(new RegExp(`^${field}:\\s+(\\d+) kB$`, "m").exec(rollup)?.[1] ?? 0);
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const own = kb("Private_Clean") + kb("Private_Dirty");
      lines.push(
        `${name} (${pid}): PSS ${(kb("Pss") / 1024).toFixed(1)} MiB, private ${(own / 1024).toFixed(1)} MiB`,
      );
    } catch {
      // gone meanwhile
    }
  }
  return lines;
}

const TICKS_PER_SECOND = 100;

/** The CPU time (user and system) each process has used so far, in seconds. */
export function cpuSeconds(pids: number[]): Map<number, number> {
  const times = new Map<number, number>();
  for (const pid of pids) {
    try {
      const fields = statFields(pid);
      // utime and stime are the 14th and 15th fields of the line, the 12th and 13th here.
      times.set(pid, (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND);
    } catch {
      // gone meanwhile
    }
  }
  return times;
}

/** Prints the rows of a BENCH_RESULTS file as one table. */
if (import.meta.url === `file://${process.argv[1]}` && process.argv[2]) {
  const text = readFileSync(process.argv[2], "utf8");
  printTable(
    text
      .split("\n")
      .filter((line) => line.trim() !== "")
      .map((line) => JSON.parse(line) as Row),
  );
}

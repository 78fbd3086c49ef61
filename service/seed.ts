// The demo account and the files it starts with, so that a newcomer sees a drive with content.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { hashPassword } from "./passwords";
import type { DriveStore } from "./store";

export interface DemoAccount {
  email: string;
  password: string;
  quotaBytes: number;
}

export function readDemoAccount(
  path = join(import.meta.dirname, "demo-account.json"),
): DemoAccount {
  const raw = JSON.parse(readFileSync(path, "utf8")) as Partial<DemoAccount>;
  const { email, password, quotaBytes } = raw;
  if (typeof email !== "string" || typeof password !== "string" || typeof quotaBytes !== "number") {
    throw new Error(`${path}: expected "email", "password" (strings) and "quotaBytes" (a number)`);
  }
  return { email, password, quotaBytes };
}

interface SeedFile {
  name: string;
  mimeType: string;
  content: string;
  isFavorite?: boolean;
}

interface SeedFolder {
  name: string;
  entries: SeedEntry[];
  shares?: number;
}

type SeedEntry = SeedFile | SeedFolder;

const sunset = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 90">
<rect width="160" height="90" fill="#fbbf24"/><circle cx="80" cy="70" r="28" fill="#f87171"/>
<rect y="70" width="160" height="20" fill="#60a5fa"/></svg>
`;

export const DEMO_ENTRIES: readonly SeedEntry[] = [
  {
    name: "Documenti",
    entries: [
      {
        name: "Bilancio 2024.csv",
        mimeType: "text/csv",
        content: "mese;entrate;uscite\ngennaio;3200;2750\nfebbraio;3100;2980\nmarzo;3350;2600\n",
      },
      {
        name: "Appunti riunione.txt",
        mimeType: "text/plain",
        content:
          "Riunione di lunedì\n- rivedere il preventivo\n- fissare la consegna a fine mese\n",
      },
    ],
  },
  {
    name: "Foto",
    shares: 2,
    entries: [{ name: "Tramonto.svg", mimeType: "image/svg+xml", content: sunset }],
  },
  {
    name: "Progetti",
    entries: [
      {
        name: "Sito web",
        entries: [
          {
            name: "Idee.md",
            mimeType: "text/markdown",
            content: "# Idee per il sito\n\n- pagina dei contatti\n- galleria delle foto\n",
          },
        ],
      },
    ],
  },
  {
    name: "Benvenuto.txt",
    mimeType: "text/plain",
    isFavorite: true,
    content: "Benvenuto in Orvella Drive!\nQui trovi i tuoi file, ovunque tu sia.\n",
  },
  {
    name: "Lista della spesa.md",
    mimeType: "text/markdown",
    content: "- pane\n- latte\n- pomodori\n",
  },
];

/** Creates the demo account with its starting files. */
export async function seedDemo(store: DriveStore, demo: DemoAccount): Promise<void> {
  const account = await store.addAccount(
    demo.email,
    await hashPassword(demo.password),
    demo.quotaBytes,
  );
  const plant = async (entries: readonly SeedEntry[], parentId: string | null): Promise<void> => {
    for (const entry of entries) {
      if ("entries" in entry) {
        const folder = await store.createFolder(account.id, entry.name, parentId);
        if (entry.shares) await store.update(account.id, folder.uid, { shares: entry.shares });
        await plant(entry.entries, folder.uid);
      } else {
        const content = new TextEncoder().encode(entry.content);
        const file = await store.addFile(account, entry.name, entry.mimeType, parentId, content);
        if (entry.isFavorite) await store.update(account.id, file.uid, { isFavorite: true });
      }
    }
  };
  await plant(DEMO_ENTRIES, null);
}

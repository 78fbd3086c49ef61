import fc from "fast-check";
import { Archive, File, FileText, Film, Folder, Image, Music } from "lucide-react";
import { describe, expect, it } from "vitest";
import {
  formatModified,
  formatSize,
  iconForItem,
  itemCountText,
  MISSING,
  percentText,
  quotaText,
  rowName,
  sentText,
  sizeColumn,
  timeLeftText,
} from "./format";

describe("formatSize", () => {
  it.each([
    [0, "0 B"],
    [undefined, "0 B"],
    [null, "0 B"],
    ["", "0 B"],
    ["abc", "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1280, "1.3 KB"],
    [1536, "1.5 KB"],
    [1792, "1.8 KB"],
    [3328, "3.3 KB"],
    [10240, "10 KB"],
    [1048575, "1024 KB"],
    [1048576, "1 MB"],
    [1310720, "1.3 MB"],
    [734003200, "700 MB"],
    [1073741823, "1024 MB"],
    [1073741824, "1 GB"],
    [2684354560, "2.5 GB"],
    [1099511627776, "1 TB"],
    [1649267441664, "1.5 TB"],
    ["2048", "2 KB"],
    ["1536", "1.5 KB"],
    ["12abc", "12 B"],
    ["  -2048", "-2 KB"],
    // Beyond the unit list: negative keeps its sign, below a byte stays in bytes, from 1024 TB
    // up stays in terabytes; nothing reads "NaN" or "undefined".
    [-1536, "-1.5 KB"],
    [0.5, "0.5 B"],
    [1024 ** 5, "1024 TB"],
    [1024 ** 6, "1048576 TB"],
    [Infinity, "0 B"],
    [NaN, "0 B"],
    [true, "0 B"],
    [{}, "0 B"],
  ])("%j shows %s", (value, text) => {
    expect(formatSize(value)).toBe(text);
  });

  it("matches exact half-up rounding of every whole size below 1024 TB", () => {
    const units = ["B", "KB", "MB", "GB", "TB"];
    fc.assert(
      fc.property(fc.bigInt({ min: 1n, max: 1024n ** 5n - 1n }), (bytes) => {
        let unit = 0;
        while (unit < 4 && bytes >= 1024n ** BigInt(unit + 1)) unit++;
        const divisor = 1024n ** BigInt(unit);
        const tenths = (bytes * 20n + divisor) / (divisor * 2n);
        const whole = tenths / 10n;
        const text = tenths % 10n === 0n ? `${whole}` : `${whole}.${tenths % 10n}`;
        expect(formatSize(Number(bytes))).toBe(`${text} ${units[unit]}`);
        expect(formatSize(String(bytes))).toBe(`${text} ${units[unit]}`);
      }),
    );
  });
});

describe("iconForItem", () => {
  it.each([
    ["folder", "image/png", Folder, "#FCD34D"],
    ["folder", undefined, Folder, "#FCD34D"],
    ["file", undefined, File, "#999"],
    ["file", null, File, "#999"],
    ["file", "", File, "#999"],
    ["file", "image/png", Image, "#60a5fa"],
    ["file", "image/svg+xml", Image, "#60a5fa"],
    ["file", "IMAGE/PNG", File, "#999"],
    ["file", "video/mp4", Film, "#a78bfa"],
    ["file", "audio/mpeg", Music, "#34d399"],
    ["file", "application/pdf", FileText, "#f87171"],
    ["file", "image/pdf", Image, "#60a5fa"],
    ["file", "application/zip", Archive, "#f59e0b"],
    ["file", "application/gzip", Archive, "#f59e0b"],
    ["file", "application/x-bzip2", Archive, "#f59e0b"],
    ["file", "application/vnd.rar", Archive, "#f59e0b"],
    ["file", "application/x-7z-compressed", File, "#999"],
    ["file", "text/plain", File, "#999"],
    ["file", 42, File, "#999"],
  ])("a %s of %j", (type, mimeType, Icon, color) => {
    expect(iconForItem(mimeType, type)).toEqual({ Icon, color });
  });
});

describe("formatModified", () => {
  it.each([
    ["2024-03-05T13:30:00Z", "05 mar, 14:30"],
    ["2024-08-15T22:05:00Z", "16 ago, 00:05"],
    ["2024-12-31T23:59:59+01:00", "31 dic, 23:59"],
    ["2024-01-09T07:00:00.123+01:00", "09 gen, 07:00"],
    [undefined, MISSING],
    [null, MISSING],
    ["", MISSING],
    ["ieri", MISSING],
    [1700000000000, MISSING],
  ])("%j shows %s", (updatedAt, text) => {
    expect(formatModified(updatedAt)).toBe(text);
  });
});

describe("texts of the table and the status bar", () => {
  const file = { type: "file" as const, size: "1536", en: { shares: 0, children: 9 } };
  it.each([
    [file, "1.5 KB"],
    [{ ...file, type: "folder" as const, size: 0 }, "9"],
    [{ ...file, type: "folder" as const, en: { shares: 0, children: 0 } }, "0"],
    [{ ...file, type: "folder" as const, en: undefined }, MISSING],
    [{ ...file, type: "folder" as const, en: null }, MISSING],
    [{ ...file, type: "folder" as const, en: { shares: 1 } }, MISSING],
  ])("size column of %j", (item, text) => {
    expect(sizeColumn(item as Parameters<typeof sizeColumn>[0])).toBe(text);
  });

  it("composes count, quota and percentage", () => {
    expect(itemCountText(0)).toBe("0 elementi — v1.0.0");
    expect(itemCountText(1)).toBe("1 elementi — v1.0.0");
    expect(quotaText(2684354560, "10737418240")).toBe("2.5 GB / 10 GB");
    expect(percentText(100)).toBe("100%");
    expect(percentText(42.5)).toBe("42.5%");
    expect(percentText(33.333333333333336)).toBe("33.333333333333336%");
  });
});

describe("a row's name for screen readers", () => {
  const en = (children: number, shares = 0) => ({ children, shares });
  it.each([
    [{ name: "Documenti", type: "folder", en: en(2) }, "Documenti, cartella, 2 elementi"],
    [{ name: "Vuota", type: "folder", en: en(0) }, "Vuota, cartella, 0 elementi"],
    [{ name: "Foto", type: "folder", en: en(1, 3) }, "Foto, cartella, 1 elemento, condiviso"],
    [
      { name: "Benvenuto.txt", type: "file", size: 67, isFavorite: true, en: en(0) },
      "Benvenuto.txt, file, 67 B, preferito",
    ],
    [
      { name: "Mare.jpg", type: "file", size: "2097152", isFavorite: true, en: en(0, 1) },
      "Mare.jpg, file, 2 MB, preferito, condiviso",
    ],
    // What the service left out is left out of the name too.
    [{ name: "Senza conteggio", type: "folder" }, "Senza conteggio, cartella"],
    [{ name: 42, type: "file", en: null }, "42, file, 0 B"],
  ])("%j is read as %s", (item, name) => {
    expect(rowName(item as unknown as Parameters<typeof rowName>[0])).toBe(name);
  });
});

describe("upload figures", () => {
  it.each([
    [0.2, "1 s rimanenti"],
    [40, "40 s rimanenti"],
    [59.5, "1 min rimanenti"],
    [61, "2 min rimanenti"],
    [3540, "59 min rimanenti"],
    [3541, "1 h 0 min rimanenti"],
    [3900, "1 h 5 min rimanenti"],
  ])("%f seconds left are %j", (seconds, text) => {
    expect(timeLeftText(seconds)).toBe(text);
  });

  it("gives the sent bytes of the size in the page's size format", () => {
    expect(sentText(157_286_400, 314_572_800)).toBe("150 MB di 300 MB");
    expect(sentText(0, 1536)).toBe("0 B di 1.5 KB");
  });
});

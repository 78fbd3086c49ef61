import { describe, expect, it } from "vitest";
import {
  emptyMessage,
  fileAreaContent,
  meterColor,
  meterFill,
  placeName,
  rowActions,
  signInButton,
  syncIndicator,
  usagePercent,
} from "./derived";

describe("quota meter", () => {
  it.each([
    [0, "#FCD34D", 0],
    [70, "#FCD34D", 70],
    [70.5, "#fbbf24", 70.5],
    [90, "#fbbf24", 90],
    [90.1, "#f87171", 90.1],
    [150, "#f87171", 100],
    [-5, "#FCD34D", 0],
  ])("%d%% is %s, filled to %d%%", (percent, color, fill) => {
    expect(meterColor(percent)).toBe(color);
    expect(meterFill(percent)).toBe(fill);
  });

  it.each([
    [null, 0],
    [{ used: 1, limit: 2 }, 0],
    [{ used: 1, limit: 2, percentage: null }, 0],
    [{ used: 1, limit: 2, percentage: 0 }, 0],
    [{ used: 1, limit: 2, percentage: "50" }, 0],
    [{ used: 1, limit: 2, percentage: 33.333333333333336 }, 33.333333333333336],
  ])("the percentage of %j is %d", (usage, percent) => {
    expect(usagePercent(usage as Parameters<typeof usagePercent>[0])).toBe(percent);
  });
});

describe("sign-in button", () => {
  it.each([
    { signingIn: false, emailInput: "a", passwordInput: "b", enabled: true, label: "Accedi" },
    { signingIn: false, emailInput: " ", passwordInput: " ", enabled: true, label: "Accedi" },
    { signingIn: false, emailInput: "", passwordInput: "b", enabled: false, label: "Accedi" },
    { signingIn: false, emailInput: "a", passwordInput: "", enabled: false, label: "Accedi" },
    { signingIn: true, emailInput: "a", passwordInput: "b", enabled: false, label: "Accesso..." },
  ])("$emailInput/$passwordInput while signing in $signingIn", ({ enabled, label, ...state }) => {
    expect(signInButton(state)).toEqual({ enabled, label, dimmed: state.signingIn });
  });
});

describe("file area", () => {
  it.each([
    [true, [], "loading"],
    [true, [{}], "loading"],
    [false, [], "empty"],
    [false, [{}], "table"],
  ])("loading %s with %j shows the %s", (listLoading, items, content) => {
    expect(fileAreaContent({ listLoading, items: items as never })).toBe(content);
  });

  it("names the empty trash apart", () => {
    expect([emptyMessage(true), emptyMessage(false)]).toEqual(["Cestino vuoto", "Nessun file"]);
  });

  it.each([
    [true, "file", ["restore", "deleteForever"]],
    [true, "folder", ["restore", "deleteForever"]],
    [false, "file", ["download", "favorite", "moveToTrash"]],
    [false, "folder", ["favorite", "moveToTrash"]],
  ] as const)("trash %s, a %s offers %j", (trashMode, type, actions) => {
    expect(rowActions(trashMode, { type })).toEqual(actions);
  });
});

describe("the place of a listing", () => {
  const crumbs = [
    { uid: "d", name: "Documenti" },
    { uid: "l", name: "Lavoro" },
  ];
  const at = { trashMode: false, searchText: "", currentFolderId: null, crumbs: [] };
  it.each([
    ["the root", at, "Home"],
    ["a folder", { ...at, currentFolderId: "l", crumbs }, "Lavoro"],
    ["a folder without a breadcrumb", { ...at, currentFolderId: "l" }, "Cartella"],
    [
      "a search in a folder",
      { ...at, currentFolderId: "l", crumbs, searchText: "pdf" },
      "Ricerca: pdf",
    ],
    [
      "the trash over a folder",
      { ...at, currentFolderId: "l", crumbs, trashMode: true },
      "Cestino",
    ],
  ])("%s is %s", (_, state, name) => {
    expect(placeName(state)).toBe(name);
  });
});

describe("the sync indicator", () => {
  it.each([
    [{ syncing: false, syncFailed: false }, "upToDate", "Aggiornato"],
    [{ syncing: false, syncFailed: true }, "failed", "Non aggiornato"],
    [{ syncing: true, syncFailed: false }, "syncing", "Sincronizzazione..."],
    [{ syncing: true, syncFailed: true }, "syncing", "Sincronizzazione..."],
  ])("%j shows %s", (state, form, label) => {
    expect(syncIndicator(state)).toEqual({ form, label });
  });
});

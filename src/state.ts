// The page's one state record, its initial values and the context operations work through.
import type { Crumb, DriveItem, StorageUsage } from "./api/types";
import { TOKEN_KEY } from "./config";

export type ViewName = "login" | "main";

export interface PageState {
  view: ViewName;
  authToken: string;
  emailInput: string;
  passwordInput: string;
  loginError: string;
  signingIn: boolean;
  items: DriveItem[];
  crumbs: Crumb[];
  usage: StorageUsage | null;
  currentFolderId: string | null;
  listLoading: boolean;
  searchText: string;
  syncing: boolean;
  trashMode: boolean;
  uploading: boolean;
  uploadStatus: string;
  newFolderOpen: boolean;
  newFolderName: string;
  dropActive: boolean;
  availableVersion: string | null;
}

export function initialState(storage: Pick<Storage, "getItem">): PageState {
  return {
    view: "login",
    authToken: readToken(storage),
    emailInput: "",
    passwordInput: "",
    loginError: "",
    signingIn: false,
    items: [],
    crumbs: [],
    usage: null,
    currentFolderId: null,
    listLoading: false,
    searchText: "",
    syncing: false,
    trashMode: false,
    uploading: false,
    uploadStatus: "",
    newFolderOpen: false,
    newFolderName: "",
    dropActive: false,
    availableVersion: null,
  };
}

function readToken(storage: Pick<Storage, "getItem">): string {
  try {
    return storage.getItem(TOKEN_KEY) ?? "";
  } catch {
    return "";
  }
}

/**
 * What an operation works through. `get` returns the values current at the moment of the call
 * (after every earlier `set`); `set` applies a patch, and the patches of one synchronous stretch
 * are drawn together. Fields set to the value they hold are no change.
 */
export interface PageContext {
  get(): PageState;
  set(patch: Partial<PageState>): void;
  storage: Pick<Storage, "getItem" | "setItem" | "removeItem">;
  /** Opens an address in a new window (download links). */
  openWindow(url: string): void;
  /** The platform name the web view reports (navigator.platform). */
  platform(): string;
}

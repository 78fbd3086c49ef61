// The page's one state record, its initial values and the context operations work through.
import type { Crumb, DriveItem, StorageUsage } from "./api/types";
import { TOKEN_KEY } from "./config";
import type { UploadProgress } from "./operations/uploadProgress";

export type ViewName = "login" | "main";

/** A text for assistive technology to read out; each announcement is a new record. */
export interface Announcement {
  text: string;
}

/** The row of the file list that holds the keyboard's focus: its item, and its place as a fallback. */
export interface ActiveRow {
  uid: string | null;
  index: number;
}

/** The first row of a listing. */
export const FIRST_ROW: ActiveRow = { uid: null, index: 0 };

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
  /** How far the file that `uploadStatus` names has got; read by the upload banner alone. */
  uploadProgress: UploadProgress | null;
  newFolderOpen: boolean;
  newFolderName: string;
  dropActive: boolean;
  availableVersion: string | null;
  activeRow: ActiveRow;
  /** What the page last said politely: loading, its end and what an action did. */
  notice: Announcement | null;
  /** What failed last in the main view, said at once. */
  alert: Announcement | null;
  /**
   * How the last listing ended (where it is and its count, after what the action did; or its
   * failure): the description of the row that the listing gives the focus, until the user moves.
   */
  listingResult: Announcement | null;
  /** The last listing failed: the drive is not known to be up to date until one succeeds. */
  syncFailed: boolean;
  /**
   * The e-mail, as typed, of the last sign-in that succeeded: the account that the kept folder,
   * search, trash mode and listing belong to. None when that is not known (nobody has signed in
   * since the page started, or the session came from a kept token).
   */
  sessionEmail: string | null;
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
    uploadProgress: null,
    newFolderOpen: false,
    newFolderName: "",
    dropActive: false,
    availableVersion: null,
    activeRow: FIRST_ROW,
    notice: null,
    alert: null,
    listingResult: null,
    syncFailed: false,
    sessionEmail: null,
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

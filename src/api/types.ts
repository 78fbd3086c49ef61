// Records of the drive service's wire protocol, shared by the page, its tests and the local
// drive service. Replies are read defensively: a service may leave keys out or send null.

export type ItemType = "file" | "folder";

export interface ItemCounts {
  shares: number;
  children: number;
}

export interface DriveItem {
  uid: string;
  name: string;
  type: ItemType;
  mimeType?: string | null;
  /** Bytes; some services send a string of decimal digits. */
  size: number | string;
  /** ISO 8601 date-time text. */
  updatedAt: string;
  isFavorite: boolean;
  en: ItemCounts;
}

export interface Crumb {
  uid: string;
  name: string;
}

export interface StorageUsage {
  used: number | string;
  limit: number | string;
  percentage?: number | null;
}

export interface ListingResponse {
  files?: DriveItem[] | null;
  breadcrumb?: Crumb[] | null;
  storage?: StorageUsage | null;
}

export interface LoginResponse {
  token?: string | null;
}

export interface ItemResponse {
  downloadUrl?: string | null;
}

export interface UpdateInfo {
  version?: string | null;
}

export interface LoginRequest {
  email: string;
  password: string;
}

export interface NewFolderRequest {
  name: string;
  parentId: string | null;
}

export type ItemUpdate = { isFavorite: boolean } | { isDeleted: boolean };

/** Multipart form of one upload: the part "file", then "parentId" only inside a folder. */
export interface UploadForm {
  file: File;
  parentId?: string;
}

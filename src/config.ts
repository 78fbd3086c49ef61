// Page constants. The service origin, the storage's origins and the download page come from the
// build's settings file.

export const SERVICE_ORIGIN: string = __SERVICE_ORIGIN__;
export const DOWNLOAD_PAGE_URL: string = __DOWNLOAD_PAGE_URL__;
/** The origins of the storage that download links may lead to, as a content policy source. */
export const STORAGE_ORIGIN_PATTERN: string = __STORAGE_ORIGIN_PATTERN__;
export const DRIVE_API = `${SERVICE_ORIGIN}/api/drive`;
/** Changed together with the host's version. */
export const APP_VERSION = "1.0.0";
export const TOKEN_KEY = "orvella_token";

/// <reference types="vite/client" />

// Values from the build's settings file (see settings.ts).
declare const __SERVICE_ORIGIN__: string;
declare const __DOWNLOAD_PAGE_URL__: string;
declare const __STORAGE_ORIGIN_PATTERN__: string;

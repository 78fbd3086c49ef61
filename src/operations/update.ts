// The update notice: asks the service whether it offers a version other than this one.
import type { UpdateInfo } from "../api/types";
import { send, updateCheckRequest } from "../api/requests";
import { APP_VERSION } from "../config";
import type { PageContext } from "../state";

/**
 * The update target for the platform name the web view reports: Windows on any processor,
 * macOS on Apple silicon, Linux on the processor it names ("Linux x86_64" is "linux-x86_64").
 * Any other name keeps the macOS target.
 */
export function updateTarget(platform: string): string {
  if (platform.includes("Win")) return "windows-x86_64";
  const linux = /^Linux\s+(\S+)/.exec(platform);
  if (linux !== null) return `linux-${linux[1]}`;
  return "darwin-aarch64";
}

/**
 * Shows the update banner when the service offers a version other than APP_VERSION. Sent
 * without the token; every failure leaves the page as it was, and only the banner's close
 * button hides it again.
 */
export async function checkForUpdate(ctx: PageContext): Promise<void> {
  try {
    const reply = await send("", updateCheckRequest(updateTarget(ctx.platform())));
    if (!reply.ok || reply.status === 204) return;
    const body = (await reply.json()) as UpdateInfo | null;
    const version = body?.version;
    if (typeof version === "string" && version !== "" && version !== APP_VERSION) {
      ctx.set({ availableVersion: version });
    }
  } catch {
    // Unreachable, or a body that is not JSON: no update.
  }
}

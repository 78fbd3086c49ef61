// `npm run service`: the local drive service on the loopback port of the settings' service
// origin, with its data in the user's data folder.
//   --port <n>             another port                  (ORVELLA_SERVICE_PORT)
//   --data <folder>        another data folder           (ORVELLA_SERVICE_DATA)
//   --offer-version <v>    offer this version to clients  (ORVELLA_SERVICE_OFFER_VERSION)
//   --allow-origin <o>     also allow this page origin, repeatable
//   --behind-proxy         reached through a reverse proxy that puts each client's address last
//                          in X-Forwarded-For: sign-ins are counted by that address
import { homedir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { readSettings } from "../settings";
import { readDemoAccount } from "./seed";
import { startService } from "./server";

const LOOPBACK_NAMES = new Set(["127.0.0.1", "localhost"]);

const { values } = parseArgs({
  options: {
    port: { type: "string" },
    data: { type: "string" },
    "offer-version": { type: "string" },
    "allow-origin": { type: "string", multiple: true },
    "behind-proxy": { type: "boolean" },
  },
});

const settingsOrigin = new URL(readSettings().serviceOrigin);
const port = Number(
  values.port ?? process.env.ORVELLA_SERVICE_PORT ?? (settingsOrigin.port || 8787),
);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  throw new Error(`not a port: ${values.port ?? process.env.ORVELLA_SERVICE_PORT}`);
}
const dataHome = process.env.XDG_DATA_HOME || join(homedir(), ".local", "share");
const demo = readDemoAccount();

const dataDir =
  values.data ?? process.env.ORVELLA_SERVICE_DATA ?? join(dataHome, "orvella-drive-service");

const service = await startService({
  dataDir,
  port,
  hostname: LOOPBACK_NAMES.has(settingsOrigin.hostname) ? settingsOrigin.hostname : "127.0.0.1",
  extraOrigins: values["allow-origin"],
  behindProxy: values["behind-proxy"],
  offeredVersion: values["offer-version"] ?? process.env.ORVELLA_SERVICE_OFFER_VERSION,
  demoAccount: demo,
  logRequests: true,
});

console.log(`Orvella Drive local service on ${service.origin}`);
console.log(`  data in ${dataDir}${service.seeded ? " (new: demo account created)" : ""}`);
console.log(`  sign in with ${demo.email} / ${demo.password}`);

for (const signal of ["SIGINT", "SIGTERM"] as const) {
  process.once(signal, () => {
    void service.close().then(() => process.exit(0));
  });
}

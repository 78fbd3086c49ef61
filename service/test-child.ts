// The drive service in a process of its own, for tests that measure it or kill it:
//   node <the compiled module> '<ServiceOptions as JSON>'
// Prints "listening <origin>" once it accepts requests.
import { startService, type ServiceOptions } from "./server";

const options = JSON.parse(process.argv[2] ?? "{}") as ServiceOptions;
const service = await startService(options);
console.log(`listening ${service.origin}`);
process.once("SIGTERM", () => {
  void service.close().then(() => process.exit(0));
});

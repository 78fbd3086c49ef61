// The main view: every region from the title bar down to the status bar, and the drop area.
import { onDragLeave, onDragOver, onDrop } from "../operations/files";
import type { PageContext, PageState } from "../state";
import { palette } from "../styles";
import { DropOverlay, NewFolderBar, UpdateBanner, UploadBanner } from "./Bars";
import { FileArea } from "./FileArea";
import { StatusBar } from "./StatusBar";
import { TitleBar } from "./TitleBar";
import { Toolbar } from "./Toolbar";

interface Props {
  state: PageState;
  ctx: PageContext;
}

export function MainView({ state, ctx }: Props) {
  return (
    <div
      style={{
        height: "100vh",
        display: "flex",
        flexDirection: "column",
        background: palette.background,
      }}
      onDragOver={(e) => onDragOver(ctx, e)}
      onDragLeave={() => onDragLeave(ctx)}
      onDrop={(e) => void onDrop(ctx, e)}
    >
      <TitleBar syncing={state.syncing} />
      <Toolbar state={state} ctx={ctx} />
      {state.newFolderOpen && <NewFolderBar name={state.newFolderName} ctx={ctx} />}
      {state.uploading && <UploadBanner status={state.uploadStatus} />}
      <FileArea state={state} ctx={ctx} />
      {state.availableVersion !== null && (
        <UpdateBanner version={state.availableVersion} ctx={ctx} />
      )}
      <StatusBar state={state} ctx={ctx} />
      {state.dropActive && <DropOverlay />}
    </div>
  );
}

// The main view: every region from the title bar down to the status bar, and the drop area.
// Each region reads the fields it draws, so that a change redraws the regions it concerns and
// nothing else; the view itself reads no field and is drawn once.
import { usePageContext, useField } from "../context";
import { onDragLeave, onDragOver, onDrop } from "../operations/files";
import { palette } from "../styles";
import { DropOverlay, NewFolderBar, UpdateBanner, UploadBanner } from "./Bars";
import { FileArea } from "./FileArea";
import { StatusBar } from "./StatusBar";
import { TitleBar } from "./TitleBar";
import { Toolbar } from "./Toolbar";

export function MainView() {
  const ctx = usePageContext();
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
      <TitleBar />
      <Toolbar />
      <NewFolderRegion />
      <UploadRegion />
      <FileArea />
      <UpdateRegion />
      <StatusBar />
      <DropRegion />
    </div>
  );
}

function NewFolderRegion() {
  return useField("newFolderOpen") ? <NewFolderBar /> : null;
}

function UploadRegion() {
  return useField("uploading") ? <UploadBanner /> : null;
}

function UpdateRegion() {
  const version = useField("availableVersion");
  return version === null ? null : <UpdateBanner version={version} />;
}

function DropRegion() {
  return useField("dropActive") ? <DropOverlay /> : null;
}

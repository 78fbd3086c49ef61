// The toolbar: home, breadcrumb, search box, new folder, upload, trash and refresh.
import { ChevronRight, FolderPlus, House, RefreshCw, Search, Trash2, Upload } from "lucide-react";
import { useRef, type CSSProperties } from "react";
import { useField, usePageContext } from "../context";
import { textOf } from "../format";
import { uploadChosenFiles } from "../operations/files";
import { editSearch, loadListing, openFolder, toggleTrash } from "../operations/listing";
import { iconButtonStyle, palette, rowStyle, rule, textColour } from "../styles";
import { focusAfterPicker, newFolderOpener } from "./openers";

const barStyle: CSSProperties = {
  ...rowStyle(6),
  height: 44,
  background: palette.surface,
  borderBottom: rule,
  padding: "0 12px",
};

const crumbStyle: CSSProperties = {
  ...iconButtonStyle,
  // A block rather than a flex row, so that a long name ends in an ellipsis.
  display: "block",
  fontSize: 12,
  maxWidth: 100,
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};

const searchFieldStyle: CSSProperties = {
  width: "100%",
  padding: "5px 8px 5px 28px",
  border: rule,
  borderRadius: 8,
  fontSize: 12,
  outline: "none",
};

const uploadButtonStyle: CSSProperties = {
  ...iconButtonStyle,
  background: palette.accent,
  color: palette.ink,
  borderRadius: 8,
  padding: "4px 10px",
  fontWeight: 600,
  fontSize: 12,
  gap: 4,
};

export function Toolbar() {
  const ctx = usePageContext();
  const crumbs = useField("crumbs");
  const searchText = useField("searchText");
  const trashMode = useField("trashMode");
  const newFolderOpen = useField("newFolderOpen");
  const fileInput = useRef<HTMLInputElement>(null);
  return (
    <nav aria-label="Barra degli strumenti" style={barStyle}>
      <button
        type="button"
        title="Home"
        style={iconButtonStyle}
        onClick={() => openFolder(ctx, null)}
      >
        <House size={16} />
      </button>
      <div
        aria-label="Percorso"
        role="group"
        style={{ ...rowStyle(0), flex: 1, minWidth: 0, overflow: "hidden" }}
      >
        {crumbs.map((crumb, index) => (
          <span key={`${index}:${String(crumb.uid)}`} style={rowStyle(0)}>
            <ChevronRight size={12} color={palette.faint} />
            <button type="button" style={crumbStyle} onClick={() => openFolder(ctx, crumb.uid)}>
              {textOf(crumb.name)}
            </button>
          </span>
        ))}
      </div>
      <div style={{ position: "relative", width: 180 }}>
        <Search size={13} color={palette.muted} style={{ position: "absolute", left: 8, top: 7 }} />
        <input
          type="text"
          aria-label="Cerca"
          placeholder="Cerca..."
          value={searchText}
          style={searchFieldStyle}
          onChange={(e) => editSearch(ctx, e.target.value)}
        />
      </div>
      <div style={{ width: 1, height: 20, background: palette.border, margin: "0 4px" }} />
      <button
        type="button"
        title="Nuova cartella"
        aria-expanded={newFolderOpen}
        ref={newFolderOpener}
        style={iconButtonStyle}
        onClick={() => ctx.set({ newFolderOpen: true })}
      >
        <FolderPlus size={16} />
      </button>
      <button
        type="button"
        title="Carica"
        style={uploadButtonStyle}
        onClick={() => fileInput.current?.click()}
      >
        <Upload size={14} /> Carica
      </button>
      <input
        ref={fileInput}
        type="file"
        multiple
        hidden
        onChange={(e) => {
          focusAfterPicker();
          void uploadChosenFiles(ctx, e.target);
        }}
      />
      <button
        type="button"
        title="Cestino"
        aria-pressed={trashMode}
        // Outside the trash the button's own default text colour applies.
        style={{ ...iconButtonStyle, color: trashMode ? textColour.alert : undefined }}
        onClick={() => toggleTrash(ctx)}
      >
        <Trash2 size={16} />
      </button>
      <button
        type="button"
        title="Aggiorna"
        style={iconButtonStyle}
        onClick={() => void loadListing(ctx)}
      >
        <RefreshCw size={16} />
      </button>
    </nav>
  );
}

// The toolbar: home, breadcrumb, search box, new folder, upload, trash and refresh.
import { ChevronRight, FolderPlus, House, RefreshCw, Search, Trash2, Upload } from "lucide-react";
import { useRef } from "react";
import { textOf } from "../format";
import { uploadChosenFiles } from "../operations/files";
import { editSearch, loadListing, openFolder, toggleTrash } from "../operations/listing";
import type { PageContext, PageState } from "../state";
import { iconButtonStyle } from "../styles";

interface Props {
  state: PageState;
  ctx: PageContext;
}

export function Toolbar({ state, ctx }: Props) {
  const fileInput = useRef<HTMLInputElement>(null);
  return (
    <nav style={{ height: 44, display: "flex", alignItems: "center", gap: 6, padding: "0 12px" }}>
      <button
        type="button"
        title="Home"
        style={iconButtonStyle}
        onClick={() => openFolder(ctx, null)}
      >
        <House size={16} />
      </button>
      <div
        style={{ flex: 1, minWidth: 0, display: "flex", alignItems: "center", overflow: "hidden" }}
      >
        {state.crumbs.map((crumb, index) => (
          <span
            key={`${index}:${String(crumb.uid)}`}
            style={{ display: "flex", alignItems: "center" }}
          >
            <ChevronRight size={12} color="#ccc" />
            <button
              type="button"
              style={{
                ...iconButtonStyle,
                display: "block",
                fontSize: 12,
                maxWidth: 100,
                whiteSpace: "nowrap",
                overflow: "hidden",
                textOverflow: "ellipsis",
              }}
              onClick={() => openFolder(ctx, crumb.uid)}
            >
              {textOf(crumb.name)}
            </button>
          </span>
        ))}
      </div>
      <div style={{ position: "relative", width: 180 }}>
        <Search size={13} color="#999" style={{ position: "absolute", left: 8, top: 7 }} />
        <input
          type="text"
          placeholder="Cerca..."
          value={state.searchText}
          style={{ width: "100%", padding: "5px 8px 5px 28px", fontSize: 12 }}
          onChange={(e) => editSearch(ctx, e.target.value)}
        />
      </div>
      <div style={{ width: 1, height: 20, background: "#E2E1DD", margin: "0 4px" }} />
      <button
        type="button"
        title="Nuova cartella"
        style={iconButtonStyle}
        onClick={() => ctx.set({ newFolderOpen: true })}
      >
        <FolderPlus size={16} />
      </button>
      <button
        type="button"
        title="Carica"
        style={{ ...iconButtonStyle, gap: 4, fontSize: 12 }}
        onClick={() => fileInput.current?.click()}
      >
        <Upload size={14} /> Carica
      </button>
      <input
        ref={fileInput}
        type="file"
        multiple
        hidden
        onChange={(e) => void uploadChosenFiles(ctx, e.target)}
      />
      <button
        type="button"
        title="Cestino"
        aria-pressed={state.trashMode}
        style={{ ...iconButtonStyle, color: state.trashMode ? "#f87171" : undefined }}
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

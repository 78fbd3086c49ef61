// The names of files and folders. A name is shown, never used as a path; it must still be a
// single line of text that reads as what it is: no control characters, no bidirectional
// controls and no invisible characters, except where people type them as part of their text.
import { Refusal } from "./refusal";

const MAX_NAME_LENGTH = 255;
/** C0 and C1 controls, and the line and paragraph separators, which end a line as they do. */
const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/;
/** Embeddings, overrides and isolates, which can make a name read as another. */
const BIDI_CONTROLS = /[\u202a-\u202e\u2066-\u2069]/;
/** In a "u" pattern a surrogate matches only when it is not half of a pair. */
const LONE_SURROGATE = /[\ud800-\udfff]/u;

/**
 * Characters that show nothing and change nothing in ordinary text, so that a name holding one
 * looks like another name: the soft hyphen, the zero-width space, non-joiner and joiner, the word
 * joiner and invisible operators, the deprecated format characters, the byte order mark, the
 * interlinear annotation controls and the tag characters (which can hide a whole text).
 */
const INVISIBLE =
  /[\u00ad\u200b-\u200d\u2060-\u2064\u206a-\u206f\ufeff\ufff9-\ufffb\u{e0001}\u{e0020}-\u{e007f}]/u;

/** The viramas (canonical combining class 9) of the scripts that join consonants with them. */
const VIRAMA =
  "[\\u094d\\u09cd\\u0a4d\\u0acd\\u0b4d\\u0bcd\\u0c4d\\u0ccd\\u0d3b\\u0d3c\\u0d4d\\u0dca\\u0e3a" +
  "\\u0eba\\u0f84\\u1039\\u103a\\u1714\\u1715\\u1734\\u17d2\\u1a60\\u1b44\\u1baa\\u1bab\\u1bf2" +
  "\\u1bf3\\u2d7f\\ua806\\ua82c\\ua8c4\\ua953\\ua9c0\\uaaf6\\uabed\\u{10a3f}\\u{11046}\\u{11070}" +
  "\\u{1107f}\\u{110b9}\\u{11133}\\u{11134}\\u{111c0}\\u{11235}\\u{112ea}\\u{1134d}\\u{11442}" +
  "\\u{114c2}\\u{115bf}\\u{1163f}\\u{116b6}\\u{1172b}\\u{11839}\\u{1193d}\\u{1193e}\\u{119e0}" +
  "\\u{11a34}\\u{11a47}\\u{11a99}\\u{11c3f}\\u{11d44}\\u{11d45}\\u{11d97}\\u{11f41}\\u{11f42}]";

/** A letter of a script whose letters join their neighbours (Arabic, Syriac, N'Ko, ...). */
const JOINING_LETTER =
  "(?:(?=\\p{L})[\\p{scx=Arabic}\\p{scx=Syriac}\\p{scx=Nko}\\p{scx=Mongolian}" +
  "\\p{scx=Mandaic}\\p{scx=Manichaean}\\p{scx=Psalter_Pahlavi}\\p{scx=Phags_Pa}" +
  "\\p{scx=Adlam}\\p{scx=Hanifi_Rohingya}\\p{scx=Sogdian}\\p{scx=Old_Uyghur}" +
  "\\p{scx=Chorasmian}])";

/** Scripts written without spaces, whose keyboards separate words with a zero-width space. */
const UNSPACED = "[\\p{sc=Khmer}\\p{sc=Thai}\\p{sc=Lao}\\p{sc=Myanmar}]";

/**
 * The invisible characters that people do type, in the places where they mean something:
 * - a joiner or non-joiner after a virama, which chooses how Indic consonants join (Sinhala
 *   "ශ්‍රී", Hindi "क्‌ष");
 * - a non-joiner between two letters of a joining script, which keeps them apart (Persian
 *   "می‌خواهم");
 * - a joiner between two emoji, which makes one of them (👨‍👩‍👧, 🏳️‍🌈, 👩🏽‍💻);
 * - the tags of a subdivision flag (🏴󠁧󠁢󠁥󠁮󠁧󠁿), after the black flag and closed by the cancel tag;
 * - a zero-width space between two words of Khmer, Thai, Lao or Burmese.
 * Each is tested against the whole name, so one does not hide the context of another.
 */
const TYPED_INVISIBLE = new RegExp(
  [
    `(?<=${VIRAMA})[\\u200c\\u200d]`,
    `(?<=${JOINING_LETTER}\\p{Mn}*)\\u200c(?=\\p{Mn}*${JOINING_LETTER})`,
    "(?<=\\p{Extended_Pictographic}(?:\\ufe0f|\\p{Emoji_Modifier})?)\\u200d(?=\\p{Extended_Pictographic})",
    "\\u{1f3f4}[\\u{e0020}-\\u{e007e}]+\\u{e007f}",
    `(?<=${UNSPACED})\\u200b(?=${UNSPACED})`,
  ].join("|"),
  "gu",
);

function fail(message: string): never {
  throw new Refusal(400, message);
}

/**
 * Checks a name sent for a file or a folder and gives it as stored: in its composed form (NFC),
 * so that the same name written either way is one name.
 */
export function checkName(sent: unknown): string {
  if (typeof sent !== "string") fail("the name must be a string");
  const name = sent.normalize("NFC");
  if (name.trim() === "") fail("the name is empty");
  if (name.length > MAX_NAME_LENGTH) fail(`the name is longer than ${MAX_NAME_LENGTH}`);
  if (LONE_SURROGATE.test(name)) fail("the name is not valid Unicode");
  if (CONTROL_CHARACTERS.test(name)) fail("the name holds control characters");
  if (BIDI_CONTROLS.test(name)) fail("the name holds bidirectional controls");
  if (INVISIBLE.test(name.replace(TYPED_INVISIBLE, ""))) {
    fail("the name holds invisible characters");
  }
  if (name.includes("/")) fail('the name holds "/"');
  if (name === "." || name === "..") fail(`the name cannot be "${name}"`);
  return name;
}

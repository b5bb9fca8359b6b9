#pragma once

// Makes the font names of the windows' design ("宋体", "Tahoma", "Fixedsys"
// and their kin) resolve to fonts with simplified-Chinese glyphs, whatever
// the locale, so Chinese text never falls back to Japanese or Korean forms.
void RegisterFontSubstitutes();

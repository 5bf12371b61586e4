" The table files of the morv assembler.
autocmd BufRead,BufNewFile *.[tT][bB][lL] setfiletype vardeln
" Tables are DOS text: each line is read without its CR, a line that ends in
" LF alone too, and all are written with CR LF. A set-up that does the same
" (the README's for ALE) goes first, and this one then leaves it be.
autocmd BufReadPre *.[tT][bB][lL] if &fileformats !=# 'dos' | let g:vardeln_formats = &fileformats | set fileformats=dos | endif
autocmd BufReadPost *.[tT][bB][lL] if exists('g:vardeln_formats') | let &fileformats = g:vardeln_formats | unlet g:vardeln_formats | endif
" An empty file is read in the default format: DOS too.
autocmd BufNewFile,BufReadPost *.[tT][bB][lL] setlocal fileformat=dos nomodified

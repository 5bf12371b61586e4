" The table files of the morv assembler.
autocmd BufRead,BufNewFile *.tbl setfiletype vardeln

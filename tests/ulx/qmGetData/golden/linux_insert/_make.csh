sh _wait_here.bat
sqlplus /nolog @_trunc
sqlldr parfile=_par0.txt rows=10000 control=DEPT
sqlldr parfile=_par1.txt rows=10000 control=LONGTAB
grep -n "ORA-" *.log > _errm.txt
grep -n "SQL\*Loader-" *.log >> _errm.txt
grep -n "拒否されました。" *.log >> _errm.txt

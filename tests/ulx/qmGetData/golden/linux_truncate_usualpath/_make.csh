sqlldr parfile=_par1.txt rows=10000 control=DEPT skip=1
sqlldr parfile=_par1.txt rows=10000 control=LONGTAB skip=1
grep -n -H "ORA-" *.log > _errm.txt
grep -n -H "SQL\*Loader-" *.log >> _errm.txt
grep -n -H "拒否されました。" *.log >> _errm.txt

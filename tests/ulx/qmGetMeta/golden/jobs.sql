/*
 * Jobs: 000001. JOB_0000000007
 */
declare
  job_no binary_integer;
begin
  dbms_job.submit
  (  job       => job_no
  ,  what      => 'once;'
  ,  next_date => to_date('20240201000000','YYYYMMDDHH24MISS')
  ,  interval  => null
  );
end;
/
/*
 * Jobs: 000002. JOB_0000000008
 */
declare
  job_no binary_integer;
begin
  dbms_job.submit
  (  job       => job_no
  ,  what      => 'begin
  p1;

  p2;
end;'
  ,  next_date => to_date('20240401000000','YYYYMMDDHH24MISS')
  ,  interval  => 'sysdate + 1/24'
  );
end;
/
/*
 * Jobs: 000003. JOB_0000000042
 */
declare
  job_no binary_integer;
begin
  dbms_job.submit
  (  job       => job_no
  ,  what      => 'log_it(''it''''s'');'
  ,  next_date => to_date('20240102030405','YYYYMMDDHH24MISS')
  ,  interval  => 'next_day(trunc(sysdate),''MONDAY'')'
  );
end;
/
/*
 * Jobs: 000004. JOB_0000000100
 */
declare
  job_no binary_integer;
begin
  dbms_job.submit
  (  job       => job_no
  ,  what      => 'stopped;'
  ,  next_date => to_date('20240301000000','YYYYMMDDHH24MISS')
  ,  interval  => 'sysdate + 1'
  );
  dbms_job.broken(job_no, true);
end;
/

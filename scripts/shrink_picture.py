#!/usr/bin/env python3
# Halves a PNG (2x2 average) and rounds the channels, so the picture compresses well.
import sys, zlib, struct
def read_png(path):
    data=open(path,'rb').read()
    assert data[:8]==b'\x89PNG\r\n\x1a\n'
    pos=8; idat=b''; w=h=0; ct=0
    while pos<len(data):
        n,=struct.unpack('>I',data[pos:pos+4]); t=data[pos+4:pos+8]; c=data[pos+8:pos+8+n]; pos+=12+n
        if t==b'IHDR': w,h,bd,ct,_,_,_=struct.unpack('>IIBBBBB',c); assert bd==8
        elif t==b'IDAT': idat+=c
    bpp={2:3,6:4}[ct]
    raw=zlib.decompress(idat); stride=w*bpp
    rows=[]; prev=bytearray(stride); i=0
    for y in range(h):
        f=raw[i]; line=bytearray(raw[i+1:i+1+stride]); i+=1+stride
        for x in range(stride):
            a=line[x-bpp] if x>=bpp else 0; b=prev[x]; c=prev[x-bpp] if x>=bpp else 0
            if f==1: line[x]=(line[x]+a)&255
            elif f==2: line[x]=(line[x]+b)&255
            elif f==3: line[x]=(line[x]+((a+b)>>1))&255
            elif f==4:
                p=a+b-c; pa=abs(p-a); pb=abs(p-b); pc=abs(p-c)
                pr=a if pa<=pb and pa<=pc else (b if pb<=pc else c)
                line[x]=(line[x]+pr)&255
        rows.append(line); prev=line
    return w,h,bpp,rows
def write_png(path,w,h,rows):
    out=bytearray(); prev=bytearray(w*3)
    for line in rows:
        best=None
        for f in (0,1,2,4):
            enc=bytearray(len(line))
            for x in range(len(line)):
                a=line[x-3] if x>=3 else 0; b=prev[x]; c=prev[x-3] if x>=3 else 0
                if f==0: pr=0
                elif f==1: pr=a
                elif f==2: pr=b
                else:
                    p=a+b-c; pa=abs(p-a); pb=abs(p-b); pc=abs(p-c)
                    pr=a if pa<=pb and pa<=pc else (b if pb<=pc else c)
                enc[x]=(line[x]-pr)&255
            score=sum(v if v<128 else 256-v for v in enc)
            if best is None or score<best[0]: best=(score,f,enc)
        out.append(best[1]); out+=best[2]; prev=line
    def chunk(t,c): return struct.pack('>I',len(c))+t+c+struct.pack('>I',zlib.crc32(t+c)&0xffffffff)
    png=b'\x89PNG\r\n\x1a\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,8,2,0,0,0))+chunk(b'IDAT',zlib.compress(bytes(out),9))+chunk(b'IEND',b'')
    open(path,'wb').write(png)
w,h,bpp,rows=read_png(sys.argv[1]); step=int(sys.argv[3])
nw,nh=w//2,h//2; out=[]
for y in range(nh):
    r0=rows[2*y]; r1=rows[2*y+1]; line=bytearray(nw*3)
    for x in range(nw):
        for ch in range(3):
            v=(r0[2*x*bpp+ch]+r0[(2*x+1)*bpp+ch]+r1[2*x*bpp+ch]+r1[(2*x+1)*bpp+ch]+2)//4
            line[x*3+ch]=min(255,(v+step//2)//step*step)
    out.append(line)
write_png(sys.argv[2],nw,nh,out)

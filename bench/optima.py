"""The known optima of a folder of WCNF instances, shared by the WCNF
benchmark scripts: optima.tsv, a header line, then instance<TAB>...<TAB>optimum.
An optimum of '-' is not known: None."""
import os


def read_optima(folder):
    optima = {}
    with open(os.path.join(folder, 'optima.tsv')) as f:
        header = f.readline().rstrip('\n').split('\t')
        column = header.index('optimum')
        for line in f:
            fields = line.rstrip('\n').split('\t')
            optima[fields[0]] = None if fields[column] == '-' else int(fields[column])
    return optima

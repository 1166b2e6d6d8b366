"""The one error of the backend."""


class BuildError(Exception):
    """A build that cannot go on; the message says why and what to do."""

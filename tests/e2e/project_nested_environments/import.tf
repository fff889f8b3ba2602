import {
  to = quorvel_project.p
  id = "nested"
}
